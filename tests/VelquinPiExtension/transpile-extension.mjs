// Turns the extension's TypeScript into JavaScript without type-checking it (the type check is a
// test of its own), as pi's loader does: one file, types stripped.
//   node transpile-extension.mjs <typescript module> <source.ts> <output.js>
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { dirname } from "node:path";
import { createRequire } from "node:module";

const [typescriptPath, sourcePath, outputPath] = process.argv.slice(2);
const ts = createRequire(import.meta.url)(typescriptPath);
const { outputText, diagnostics } = ts.transpileModule(readFileSync(sourcePath, "utf8"), {
  compilerOptions: { target: ts.ScriptTarget.ES2022, module: ts.ModuleKind.ESNext },
  fileName: sourcePath,
  reportDiagnostics: true,
});
if (diagnostics?.length) {
  for (const diagnostic of diagnostics) console.error(ts.flattenDiagnosticMessageText(diagnostic.messageText, "\n"));
  process.exit(1);
}
mkdirSync(dirname(outputPath), { recursive: true });
writeFileSync(outputPath, outputText);
