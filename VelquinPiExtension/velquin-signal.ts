// Velquin's extension for the pi coding agent. It gives the model two tools, one to ask the person
// a question (with options and a recommended one) and one to ask for an approval. Each shows pi's
// own dialog in the pane, so the person can answer in the terminal, and while it is open publishes
// the question as an explicit ask that Velquin shows at once: a details file "<id>.json" in the
// asks folder and the herdr pane token "nh" = "v1:<id>". Both are withdrawn as soon as the dialog
// ends, whichever way, and when pi exits. Outside a herdr pane (no HERDR_PANE_ID) the extension
// registers nothing and pi works as before.
import type { ExtensionAPI, ExtensionContext } from "@earendil-works/pi-coding-agent";
import { Type } from "typebox";
import { spawn, spawnSync } from "node:child_process";
import { randomBytes } from "node:crypto";
import { closeSync, fsyncSync, mkdirSync, openSync, renameSync, unlinkSync, writeSync } from "node:fs";
import { homedir } from "node:os";
import { join } from "node:path";

// Velquin reads no larger details file; a bigger question loses its details, never the ask.
const maximumDetailsBytes = 16384;
const herdrTimeoutMs = 5000;
const source = "velquin-signal";
const recommendedMark = " (Recommended)";

type Kind = "question" | "approval";
type Category = "production" | "money" | "destructive" | "security";

interface Floor {
  category?: Category;
  target?: string;
  reason?: string;
  command?: string;
}

interface Ask {
  kind: Kind;
  q: string;
  header?: string;
  options?: string[];
  rec?: number;
  floor?: Floor;
}

function nonEmpty(name: string): string | undefined {
  const value = process.env[name];
  return value ? value : undefined;
}

// The same folders as Velquin's: pi's own PI_CODING_AGENT_DIR, else ".pi/agent" under
// VELQUIN_PI_HOME or the home folder.
function asksFolder(): string {
  const agent = nonEmpty("PI_CODING_AGENT_DIR") ?? join(nonEmpty("VELQUIN_PI_HOME") ?? homedir(), ".pi", "agent");
  return join(agent, "velquin", "asks");
}

function herdrProgram(): string {
  return nonEmpty("HERDR_BIN_PATH") ?? "herdr";
}

// An argument list, never a shell line; a herdr that hangs is ended after a few seconds.
function herdr(args: string[]): Promise<void> {
  return new Promise((resolve) => {
    try {
      const child = spawn(herdrProgram(), args, { stdio: "ignore", timeout: herdrTimeoutMs });
      child.on("error", () => resolve());
      child.on("close", () => resolve());
    } catch {
      resolve();
    }
  });
}

function herdrNow(args: string[]): void {
  try {
    spawnSync(herdrProgram(), args, { stdio: "ignore", timeout: herdrTimeoutMs });
  } catch {
    // pi is ending; nothing more can be done.
  }
}

// Twelve characters of the token's alphabet (letters, digits, "-" and "_").
function newID(): string {
  return randomBytes(9).toString("base64url");
}

// Keys in sorted order, the way every writer of these files puts them.
function detailsJSON(ask: Ask, id: string, pane: string, since: number): string {
  const record = (withOptions: boolean, q: string) => {
    const object: Record<string, unknown> = {};
    if (ask.floor) object.floor = ask.floor;
    if (ask.header !== undefined) object.header = ask.header;
    object.id = id;
    object.kind = ask.kind;
    if (withOptions && ask.options) object.options = ask.options;
    object.pane = pane;
    object.q = q;
    if (withOptions && ask.rec !== undefined) object.rec = ask.rec;
    object.since = since;
    object.v = 1;
    return JSON.stringify(object);
  };
  let text = record(true, ask.q);
  if (Buffer.byteLength(text) <= maximumDetailsBytes) return text;
  text = record(false, ask.q);
  for (let length = ask.q.length; Buffer.byteLength(text) > maximumDetailsBytes && length > 1; ) {
    length = Math.floor(length / 2);
    text = record(false, ask.q.slice(0, length) + "…");
  }
  return text;
}

// Written under a hidden temporary name that nothing loads, created exclusively, flushed, then
// renamed: a reader never sees part of it. Files 0600 and the folder 0700, as the question is
// the person's own.
function writeDetails(folder: string, id: string, text: string): string {
  mkdirSync(folder, { recursive: true, mode: 0o700 });
  const path = join(folder, `${id}.json`);
  const temporary = join(folder, `.${id}.json.tmp-${randomBytes(6).toString("hex")}`);
  const fd = openSync(temporary, "wx", 0o600);
  try {
    writeSync(fd, text);
    fsyncSync(fd);
  } finally {
    closeSync(fd);
  }
  try {
    renameSync(temporary, path);
  } catch (error) {
    removeQuietly(temporary);
    throw error;
  }
  return path;
}

function removeQuietly(path: string): void {
  try {
    unlinkSync(path);
  } catch {
    // Already gone.
  }
}

class Publication {
  private detailsPath: string | undefined;
  private open = false;

  constructor(
    private readonly pane: string,
    private readonly id: string,
  ) {}

  async publish(ask: Ask): Promise<void> {
    try {
      this.detailsPath = writeDetails(asksFolder(), this.id, detailsJSON(ask, this.id, this.pane, Date.now()));
    } catch {
      // Without its details file the ask still shows, only without the question's text.
    }
    this.open = true;
    await herdr(["pane", "report-metadata", this.pane, "--source", source, "--token", `nh=v1:${this.id}`]);
    await herdr(["pane", "report-agent", this.pane, "--source", source, "--agent", "pi", "--state", "blocked"]);
  }

  // The token first: once it is gone the ask is retracted, whatever happens to the file.
  async retract(): Promise<void> {
    if (!this.open) return;
    this.open = false;
    openAsks.delete(this);
    await herdr(["pane", "report-metadata", this.pane, "--source", source, "--clear-token", "nh"]);
    await herdr(["pane", "report-agent", this.pane, "--source", source, "--agent", "pi", "--state", "working"]);
    if (this.detailsPath) removeQuietly(this.detailsPath);
  }

  // For a pi that is ending: nothing may wait for the event loop any more.
  retractNow(): void {
    if (!this.open) return;
    this.open = false;
    herdrNow(["pane", "report-metadata", this.pane, "--source", source, "--clear-token", "nh"]);
    herdrNow(["pane", "release-agent", this.pane, "--source", source, "--agent", "pi"]);
    if (this.detailsPath) removeQuietly(this.detailsPath);
  }
}

const openAsks = new Set<Publication>();

// Shows `ask` with pi's own selector (or a text entry when there are no options) while it is
// published; the chosen label, the typed text, or undefined when the person dismissed it.
async function askPerson(pane: string, ask: Ask, ctx: ExtensionContext, signal: AbortSignal | undefined) {
  const publication = new Publication(pane, newID());
  openAsks.add(publication);
  try {
    await publication.publish(ask);
    const title = ask.header ? `${ask.header}\n\n${ask.q}` : ask.q;
    if (!ask.options || ask.options.length === 0) return await ctx.ui.input(title, undefined, { signal });
    const labels = ask.options.map((label, index) => (index === ask.rec ? label + recommendedMark : label));
    const chosen = await ctx.ui.select(title, labels, { signal });
    if (chosen === undefined) return undefined;
    const index = labels.indexOf(chosen);
    return index >= 0 ? ask.options[index] : chosen;
  } finally {
    await publication.retract();
  }
}

function text(value: string) {
  return { content: [{ type: "text" as const, text: value }], details: {} };
}

const dismissed = "The person dismissed the question without answering.";
const noPerson = "No person can answer here: pi runs without its terminal interface.";

// Words, not a guess: only fields the model gave make the marker.
function floorFrom(params: { category?: Category; target?: string; reason?: string; command?: string }) {
  const floor: Floor = {};
  if (params.category !== undefined) floor.category = params.category;
  if (params.target) floor.target = params.target;
  if (params.reason) floor.reason = params.reason;
  if (params.command) floor.command = params.command;
  return Object.keys(floor).length > 0 ? floor : undefined;
}

export default function (pi: ExtensionAPI): void {
  const pane = nonEmpty("HERDR_PANE_ID");
  if (!pane) return;

  pi.registerTool({
    name: "ask_user",
    label: "Ask the person",
    description:
      "Ask the person at the terminal a question and wait for the answer. Give options when the answer " +
      "is one of a few choices, and the index of the one you recommend.",
    promptSnippet: "Ask the person a question, with options and a recommended one",
    parameters: Type.Object({
      question: Type.String({ description: "The question, as the person should read it" }),
      header: Type.Optional(Type.String({ description: "A short header shown above the question" })),
      options: Type.Optional(Type.Array(Type.String(), { description: "The choices, in the order to show them" })),
      recommended: Type.Optional(Type.Integer({ description: "Index into options of the recommended choice" })),
    }),
    executionMode: "sequential",
    async execute(_toolCallId, params, signal, _onUpdate, ctx) {
      if (!ctx.hasUI) return text(noPerson);
      const options = params.options && params.options.length > 0 ? params.options : undefined;
      const rec =
        options && params.recommended !== undefined && params.recommended >= 0 && params.recommended < options.length
          ? params.recommended
          : undefined;
      const answer = await askPerson(
        pane,
        { kind: "question", q: params.question, header: params.header || undefined, options, rec },
        ctx,
        signal,
      );
      return text(answer === undefined ? dismissed : `The person answered: ${answer}`);
    },
  });

  pi.registerTool({
    name: "request_approval",
    label: "Request approval",
    description:
      "Ask the person to approve an action before you take it. Name the command and what it touches; " +
      "give a category when the action is risky.",
    promptSnippet: "Ask the person to approve an action before taking it",
    parameters: Type.Object({
      action: Type.String({ description: "What you want to do, as the person should read it" }),
      command: Type.Optional(Type.String({ description: "The exact command or action text" })),
      target: Type.Optional(Type.String({ description: "What the action touches" })),
      reason: Type.Optional(Type.String({ description: "Why the approval is needed" })),
      category: Type.Optional(
        Type.Union([
          Type.Literal("production"),
          Type.Literal("money"),
          Type.Literal("destructive"),
          Type.Literal("security"),
        ]),
      ),
    }),
    executionMode: "sequential",
    async execute(_toolCallId, params, signal, _onUpdate, ctx) {
      if (!ctx.hasUI) return text(noPerson);
      const q = params.command ? `${params.action}\n\n  ${params.command}` : params.action;
      const answer = await askPerson(
        pane,
        { kind: "approval", q, header: "Approval", options: ["Approve", "Deny"], floor: floorFrom(params) },
        ctx,
        signal,
      );
      if (answer === undefined) return text(dismissed);
      return text(answer === "Approve" ? "The person approved." : "The person denied the approval.");
    },
  });

  pi.on("session_shutdown", async () => {
    await Promise.all([...openAsks].map((publication) => publication.retract()));
  });
  process.once("exit", () => {
    for (const publication of openAsks) publication.retractNow();
  });
}
