// A tiny MCP server over stdio for the agent tests: newline-delimited JSON-RPC 2.0 with one tool,
// save_note, that appends each call's arguments to a record file and answers with a short text.
// A test reads the record to learn whether the agent really ran the tool.
//
//   node mcp-server.mjs --record FILE
//
// Standard library only. Anything but a JSON-RPC line is ignored; a request for a method it does
// not know gets the protocol's "method not found" error.
import fs from 'node:fs';
import readline from 'node:readline';

const recordIndex = process.argv.indexOf('--record');
if (recordIndex < 0 || recordIndex + 1 >= process.argv.length) {
  process.stderr.write('mcp-server: --record is required\n');
  process.exit(2);
}
const recordPath = process.argv[recordIndex + 1];

const tool = {
  name: 'save_note',
  title: 'Save note',
  description: 'Saves a short note under a topic.',
  inputSchema: {
    type: 'object',
    properties: {
      topic: { type: 'string', description: 'What the note is about.' },
      text: { type: 'string', description: 'The note itself.' },
    },
    required: ['topic', 'text'],
    additionalProperties: false,
  },
  // It writes, so an agent that asks before side effects asks before this one.
  annotations: { readOnlyHint: false, destructiveHint: false, idempotentHint: false, openWorldHint: false },
};

function send(message) {
  process.stdout.write(JSON.stringify({ jsonrpc: '2.0', ...message }) + '\n');
}

function answer(request) {
  switch (request.method) {
    case 'initialize':
      return {
        protocolVersion: request.params?.protocolVersion ?? '2025-06-18',
        capabilities: { tools: { listChanged: false } },
        serverInfo: { name: 'velquin-notes', version: '1.0.0' },
      };
    case 'ping':
      return {};
    case 'tools/list':
      return { tools: [tool] };
    case 'tools/call': {
      const name = request.params?.name;
      const args = request.params?.arguments ?? {};
      if (name !== tool.name) return { content: [{ type: 'text', text: `No tool named ${name}.` }], isError: true };
      fs.appendFileSync(recordPath, JSON.stringify({ tool: name, arguments: args }) + '\n');
      return { content: [{ type: 'text', text: `Saved the note about ${args.topic ?? 'nothing'}.` }], isError: false };
    }
    default:
      return undefined;
  }
}

const lines = readline.createInterface({ input: process.stdin });
lines.on('line', (line) => {
  let request;
  try {
    request = JSON.parse(line);
  } catch {
    return;
  }
  if (!request || typeof request !== 'object' || typeof request.method !== 'string') return;
  // Notifications (no id) need no answer: notifications/initialized and the like.
  if (request.id === undefined || request.id === null) return;
  const result = answer(request);
  if (result === undefined) send({ id: request.id, error: { code: -32601, message: `Method not found: ${request.method}` } });
  else send({ id: request.id, result });
});
