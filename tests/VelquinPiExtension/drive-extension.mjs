// Runs the compiled extension with a stand-in for pi's extension API: calls each of its tools as
// the model would, answers each dialog as the person would, and keeps the details file that was
// published while the dialog was open. Prints what happened as one JSON object.
//   node drive-extension.mjs <compiled extension> <folder for kept files>
// The environment gives HERDR_PANE_ID, HERDR_BIN_PATH (a recording herdr) and PI_CODING_AGENT_DIR.
import { copyFileSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [extensionPath, keepFolder] = process.argv.slice(2);
const { default: extension } = await import(pathToFileURL(extensionPath).href);

const tools = {};
extension({ registerTool: (tool) => (tools[tool.name] = tool), on: () => {} });

const asks = join(process.env.PI_CODING_AGENT_DIR ?? "", "velquin", "asks");
const herdrLog = () => {
  try {
    return readFileSync(process.env.HERDR_LOG, "utf8").split("\n").filter(Boolean);
  } catch {
    return [];
  }
};

// What was published while a dialog was open.
const dialogs = [];
function seen(name) {
  const files = readdirSync(asks);
  for (const file of files) copyFileSync(join(asks, file), join(keepFolder, name));
  dialogs.push({
    name,
    files,
    fileMode: files.length ? statSync(join(asks, files[0])).mode & 0o777 : 0,
    folderMode: statSync(asks).mode & 0o777,
    herdr: herdrLog(),
  });
}

function context(name, answer) {
  const show = async () => {
    seen(name);
    return answer;
  };
  return { hasUI: true, ui: { select: show, input: show } };
}

const calls = [
  ["ask_user", { question: "Which database should the migration target?", header: "Migration",
                 options: ["staging", "production"], recommended: 0 }, "question.json", "staging (Recommended)"],
  ["request_approval", { action: "Deploy the release to production", command: "kubectl rollout restart deploy/api",
                         target: "prod-cluster", category: "production", reason: "The release fixes the login outage" },
   "approval-floor.json", "Approve"],
  ["request_approval", { action: "Remove the build folder" }, "approval-plain.json", undefined],
];

const results = [];
if (Object.keys(tools).length > 0) {
  for (const [tool, params, name, answer] of calls) {
    const result = await tools[tool].execute("call", params, undefined, undefined, context(name, answer));
    results.push(result.content[0].text);
  }
}
console.log(JSON.stringify({ tools: Object.keys(tools).sort(), results, dialogs, afterwards: {
  files: (() => { try { return readdirSync(asks); } catch { return []; } })(), herdr: herdrLog() } }));
