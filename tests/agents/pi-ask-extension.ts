// A pi extension for the tests. pi asks nothing before it runs a tool, so this one asks through
// ctx.ui.select before every bash call, as a person's own permission extension would; it gives the
// model a tool that asks the person for a line of text through ctx.ui.input; and it reports pi's
// state to herdr, as a person's set-up would.
import { execFile } from 'node:child_process';
import { Type } from 'typebox';

function report(state: string) {
  const herdr = process.env.HERDR_BIN_PATH;
  const pane = process.env.HERDR_PANE_ID;
  if (!herdr || !pane) return Promise.resolve();
  return new Promise<void>((resolve) =>
    execFile(herdr, ['pane', 'report-agent', pane, '--source', 'test-extension', '--agent', 'pi', '--state', state], () => resolve()),
  );
}

export default function (pi: any) {
  pi.on('session_start', async () => report('idle'));
  pi.on('agent_start', async () => report('working'));
  pi.on('agent_end', async () => report('idle'));
  pi.on('tool_call', async (event: any, ctx: any) => {
    if (event.toolName !== 'bash' || !ctx.hasUI) return undefined;
    await report('blocked');
    const choice = await ctx.ui.select(`Run this command?\n\n  ${event.input.command}`, ['Allow', 'Block']);
    await report('working');
    return choice === 'Allow' ? undefined : { block: true, reason: 'Blocked by the person' };
  });
  // The typed text comes back between brackets, so a test sees every character of it.
  pi.registerTool({
    name: 'ask_text',
    label: 'Ask for text',
    description: 'Ask the person to type a line of text',
    parameters: Type.Object({ title: Type.String() }),
    async execute(_id: string, params: any, signal: any, _update: any, ctx: any) {
      await report('blocked');
      const typed = await ctx.ui.input(params.title, 'placeholder', { signal });
      await report('working');
      const text = typed === undefined ? 'The person dismissed the input.' : `The person typed [${typed}]`;
      return { content: [{ type: 'text', text }], details: {} };
    },
  });
}
