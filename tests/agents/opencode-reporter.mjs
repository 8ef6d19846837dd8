// Reports OpenCode's state to herdr, with the pane's server and session as the tokens Velquin
// reads, by asking OpenCode's own server, as a person's set-up would. (An OpenCode plugin cannot
// do it offline: OpenCode installs a package for its plugins before it starts.)
//
//   node opencode-reporter.mjs URL
//
// Started beside OpenCode in its pane; ends when the process that started it (OpenCode) does.
// The state: blocked while a permission or a question waits, working while a session is busy,
// idle otherwise; each change is reported once.
import { execFile } from 'node:child_process';
import http from 'node:http';

const url = process.argv[2];
const parent = process.ppid;

function herdr(args) {
  const program = process.env.HERDR_BIN_PATH;
  const pane = process.env.HERDR_PANE_ID;
  if (!program || !pane) return Promise.resolve();
  return new Promise((resolve) => execFile(program, ['pane', args[0], pane, ...args.slice(1)], () => resolve()));
}

function get(path) {
  return new Promise((resolve) => {
    const request = http.get(`${url}${path}`, { timeout: 2000 }, (response) => {
      let body = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => (body += chunk));
      response.on('end', () => {
        try {
          resolve(JSON.parse(body));
        } catch {
          resolve(undefined);
        }
      });
    });
    request.on('error', () => resolve(undefined));
    request.on('timeout', () => request.destroy());
  });
}

let reported = '';
let announced = '';

async function poll() {
  if (process.ppid !== parent) process.exit(0);
  const [sessions, statuses, permissions, questions] = await Promise.all([
    get('/session'),
    get('/session/status'),
    get('/permission'),
    get('/question'),
  ]);
  if (Array.isArray(sessions) && sessions.length > 0 && sessions[0].id !== announced) {
    announced = sessions[0].id;
    await herdr(['report-metadata', '--source', 'test-reporter', '--token', `opencode_url=${url}`, '--token', `opencode_session=${announced}`]);
  }
  // A read that failed (OpenCode slow to answer on a busy machine) says nothing: the last state
  // stands. Taken as "no permission waits", it reported a waiting OpenCode as working for a
  // moment, and herdr's pane left its blocked period under an answer on its way.
  const unread = [sessions, statuses, permissions, questions].some((answer) => answer === undefined);
  const waiting = (Array.isArray(permissions) && permissions.length > 0) || (Array.isArray(questions) && questions.length > 0);
  const busy = statuses && Object.values(statuses).some((status) => status?.type && status.type !== 'idle');
  const state = unread ? reported || 'idle' : waiting ? 'blocked' : busy ? 'working' : 'idle';
  if (state !== reported) {
    reported = state;
    await herdr(['report-agent', '--source', 'test-reporter', '--agent', 'opencode', '--state', state]);
  }
  setTimeout(poll, sessions === undefined ? 1000 : 250);
}
poll();
