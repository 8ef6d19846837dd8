// A scripted model on 127.0.0.1 for running real coding agents offline. It speaks the three wire
// formats the agents use, always streamed when asked to: Anthropic Messages (POST /v1/messages),
// OpenAI Responses (POST /v1/responses) and OpenAI Chat Completions (POST /v1/chat/completions).
//
//   node model-server.mjs --script FILE --log FILE --port-file FILE [--parent-pid PID]
//
// The script is JSON: {"calls": [{"name": "Bash", "arguments": {...}}, ...], "final": "text"}.
// A call may name a "namespace" too: the Responses format then calls the tool of that tool group.
// A call may name a "heldUntil" file: its answer waits until that file exists, so a test can let
// the agent's screen reach a state of its own before the call arrives.
// A request that offers tools is answered by the call whose index is the number of tool results
// already in its conversation, so side requests (titles, summaries) never move the script on;
// once every call has its result, or when a request offers no tools, the answer is plain text.
// Every request is appended to the log as one JSON line with the tool results it carried, so a
// test reads what the agent really did with each call. The port is written to the port file
// (under another name first, then renamed) once the server listens. With --parent-pid it ends
// when that process does, so a killed test leaves no server behind.
import http from 'node:http';
import fs from 'node:fs';

function option(name) {
  const index = process.argv.indexOf(name);
  if (index < 0 || index + 1 >= process.argv.length) {
    process.stderr.write(`model-server: ${name} is required\n`);
    process.exit(2);
  }
  return process.argv[index + 1];
}

const script = JSON.parse(fs.readFileSync(option('--script'), 'utf8'));
const logPath = option('--log');
const portFile = option('--port-file');
const calls = script.calls ?? [];
const finalText = script.final ?? 'Done.';
let sequence = 0;

function text(content) {
  if (typeof content === 'string') return content;
  if (Array.isArray(content))
    return content.map((part) => (typeof part === 'string' ? part : part.text ?? part.output ?? '')).join('');
  if (content && typeof content === 'object') return JSON.stringify(content);
  return '';
}

// The tool results in a request's conversation, in order, as the agent worded them.
function toolResults(path, body) {
  const results = [];
  if (path.endsWith('/messages')) {
    for (const message of body.messages ?? [])
      if (Array.isArray(message.content))
        for (const part of message.content)
          if (part.type === 'tool_result') results.push({ id: part.tool_use_id, error: !!part.is_error, text: text(part.content) });
  } else if (path.endsWith('/responses')) {
    for (const item of Array.isArray(body.input) ? body.input : [])
      if (typeof item.type === 'string' && item.type.endsWith('_call_output'))
        results.push({ id: item.call_id, text: text(item.output) });
  } else if (path.endsWith('/chat/completions')) {
    for (const message of body.messages ?? [])
      if (message.role === 'tool') results.push({ id: message.tool_call_id, text: text(message.content) });
  }
  return results;
}

function offersTools(body) {
  return Array.isArray(body.tools) && body.tools.length > 0;
}

function log(entry) {
  fs.appendFileSync(logPath, JSON.stringify(entry) + '\n');
}

function sse(response, event, data) {
  if (event) response.write(`event: ${event}\n`);
  response.write(`data: ${typeof data === 'string' ? data : JSON.stringify(data)}\n\n`);
}

function startStream(response) {
  response.writeHead(200, { 'content-type': 'text/event-stream', 'cache-control': 'no-cache', connection: 'close' });
}

function anthropic(response, body, reply, id) {
  const model = body.model ?? 'scripted';
  const usage = { input_tokens: 10, output_tokens: 5, cache_creation_input_tokens: 0, cache_read_input_tokens: 0 };
  const block =
    reply.call !== undefined
      ? { type: 'tool_use', id: `toolu_${id}`, name: reply.call.name, input: reply.call.arguments ?? {} }
      : { type: 'text', text: reply.text };
  const stopReason = reply.call !== undefined ? 'tool_use' : 'end_turn';
  if (!body.stream) {
    response.writeHead(200, { 'content-type': 'application/json' });
    response.end(JSON.stringify({ id: `msg_${id}`, type: 'message', role: 'assistant', model, content: [block], stop_reason: stopReason, stop_sequence: null, usage }));
    return;
  }
  startStream(response);
  sse(response, 'message_start', { type: 'message_start', message: { id: `msg_${id}`, type: 'message', role: 'assistant', model, content: [], stop_reason: null, stop_sequence: null, usage: { ...usage, output_tokens: 1 } } });
  if (block.type === 'tool_use') {
    sse(response, 'content_block_start', { type: 'content_block_start', index: 0, content_block: { ...block, input: {} } });
    sse(response, 'content_block_delta', { type: 'content_block_delta', index: 0, delta: { type: 'input_json_delta', partial_json: JSON.stringify(block.input) } });
  } else {
    sse(response, 'content_block_start', { type: 'content_block_start', index: 0, content_block: { type: 'text', text: '' } });
    sse(response, 'content_block_delta', { type: 'content_block_delta', index: 0, delta: { type: 'text_delta', text: block.text } });
  }
  sse(response, 'content_block_stop', { type: 'content_block_stop', index: 0 });
  sse(response, 'message_delta', { type: 'message_delta', delta: { stop_reason: stopReason, stop_sequence: null }, usage: { output_tokens: 5 } });
  sse(response, 'message_stop', { type: 'message_stop' });
  response.end();
}

function responses(response, body, reply, id) {
  const model = body.model ?? 'scripted';
  const item =
    reply.call !== undefined
      ? { type: 'function_call', id: `fc_${id}`, call_id: `call_${id}`, name: reply.call.name, ...(reply.call.namespace ? { namespace: reply.call.namespace } : {}), arguments: JSON.stringify(reply.call.arguments ?? {}), status: 'completed' }
      : { type: 'message', id: `msg_${id}`, role: 'assistant', status: 'completed', content: [{ type: 'output_text', text: reply.text, annotations: [] }] };
  const usage = { input_tokens: 10, input_tokens_details: { cached_tokens: 0 }, output_tokens: 5, output_tokens_details: { reasoning_tokens: 0 }, total_tokens: 15 };
  const base = { id: `resp_${id}`, object: 'response', created_at: Math.floor(Date.now() / 1000), model };
  if (!body.stream) {
    response.writeHead(200, { 'content-type': 'application/json' });
    response.end(JSON.stringify({ ...base, status: 'completed', output: [item], usage }));
    return;
  }
  startStream(response);
  let n = 0;
  const send = (data) => sse(response, data.type, { ...data, sequence_number: n++ });
  send({ type: 'response.created', response: { ...base, status: 'in_progress', output: [] } });
  send({ type: 'response.output_item.added', output_index: 0, item: item.type === 'message' ? { ...item, status: 'in_progress', content: [] } : { ...item, status: 'in_progress', arguments: '' } });
  if (item.type === 'message') {
    send({ type: 'response.output_text.delta', item_id: item.id, output_index: 0, content_index: 0, delta: reply.text });
    send({ type: 'response.output_text.done', item_id: item.id, output_index: 0, content_index: 0, text: reply.text });
  } else {
    send({ type: 'response.function_call_arguments.delta', item_id: item.id, output_index: 0, delta: item.arguments });
    send({ type: 'response.function_call_arguments.done', item_id: item.id, output_index: 0, arguments: item.arguments });
  }
  send({ type: 'response.output_item.done', output_index: 0, item });
  send({ type: 'response.completed', response: { ...base, status: 'completed', output: [item], usage } });
  response.end();
}

function chat(response, body, reply, id) {
  const model = body.model ?? 'scripted';
  const base = { id: `chatcmpl_${id}`, object: 'chat.completion.chunk', created: Math.floor(Date.now() / 1000), model };
  const call =
    reply.call !== undefined
      ? { index: 0, id: `call_${id}`, type: 'function', function: { name: reply.call.name, arguments: JSON.stringify(reply.call.arguments ?? {}) } }
      : undefined;
  const finish = call ? 'tool_calls' : 'stop';
  const usage = { prompt_tokens: 10, completion_tokens: 5, total_tokens: 15 };
  if (!body.stream) {
    response.writeHead(200, { 'content-type': 'application/json' });
    const message = call ? { role: 'assistant', content: null, tool_calls: [{ id: call.id, type: 'function', function: call.function }] } : { role: 'assistant', content: reply.text };
    response.end(JSON.stringify({ ...base, object: 'chat.completion', choices: [{ index: 0, message, finish_reason: finish }], usage }));
    return;
  }
  startStream(response);
  sse(response, null, { ...base, choices: [{ index: 0, delta: { role: 'assistant', content: '' }, finish_reason: null }] });
  sse(response, null, { ...base, choices: [{ index: 0, delta: call ? { tool_calls: [call] } : { content: reply.text }, finish_reason: null }] });
  sse(response, null, { ...base, choices: [{ index: 0, delta: {}, finish_reason: finish }] });
  sse(response, null, { ...base, choices: [], usage });
  sse(response, null, '[DONE]');
  response.end();
}

const server = http.createServer((request, response) => {
  const chunks = [];
  request.on('data', (chunk) => chunks.push(chunk));
  request.on('end', () => {
    const id = ++sequence;
    const raw = Buffer.concat(chunks).toString('utf8');
    let body = {};
    try {
      body = raw ? JSON.parse(raw) : {};
    } catch {
      body = { unparsed: raw.slice(0, 4096) };
    }
    const path = new URL(request.url, 'http://127.0.0.1').pathname;
    const formats = { '/messages': anthropic, '/responses': responses, '/chat/completions': chat };
    const format = Object.entries(formats).find(([suffix]) => path.endsWith(suffix));
    const results = toolResults(path, body);
    let reply;
    if (request.method === 'POST' && format) {
      const step = results.length;
      reply = offersTools(body) && step < calls.length ? { call: calls[step], step } : { text: offersTools(body) ? finalText : 'Scripted reply.' };
    }
    log({ seq: id, method: request.method, path, reply: reply ?? null, toolResults: results, body });
    if (reply) {
      const held = reply.call?.heldUntil;
      const answer = () => {
        if (held && !fs.existsSync(held)) setTimeout(answer, 50);
        else format[1](response, body, reply, id);
      };
      answer();
    } else if (path.endsWith('/count_tokens')) {
      response.writeHead(200, { 'content-type': 'application/json' });
      response.end(JSON.stringify({ input_tokens: 10 }));
    } else if (request.method === 'GET' && path.endsWith('/models')) {
      response.writeHead(200, { 'content-type': 'application/json' });
      response.end(JSON.stringify({ object: 'list', data: [{ id: 'scripted', object: 'model', created: 0, owned_by: 'test' }], models: [] }));
    } else {
      response.writeHead(404, { 'content-type': 'application/json' });
      response.end(JSON.stringify({ error: { type: 'not_found', message: `no scripted answer for ${request.method} ${path}` } }));
    }
  });
});

server.listen(0, '127.0.0.1', () => {
  fs.writeFileSync(portFile + '.partial', String(server.address().port));
  fs.renameSync(portFile + '.partial', portFile);
});
const parentIndex = process.argv.indexOf('--parent-pid');
if (parentIndex > 0) {
  const parent = Number(process.argv[parentIndex + 1]);
  setInterval(() => {
    if (process.ppid !== parent) process.exit(0);
  }, 500).unref();
}
for (const signal of ['SIGTERM', 'SIGINT', 'SIGHUP']) process.on(signal, () => process.exit(0));
