/*
 * Collects what the view model holds at one moment into a JSON tree and writes that tree as text
 * for a driver. dumpObject builds the tree from small converters, one for each card or list, and
 * adds the onboarding value it is handed; it touches no file. writeDump then turns a finished tree
 * into bytes through the append functions, which call each other for nested values, and replaces
 * the dump file atomically. A failure in writeDump goes into a neighbouring file instead of to the
 * caller, but building the tree happens before it and outside its handlers.
 */
#include "VelquinApp/Shell/UITestState.h"

#include "HerdrClient/Interaction/InteractionDisplayModel.h"
#include "HerdrClient/Support/Files/AtomicFileWriter.h"
#include "VelquinApp/AskDetail/InteractionDetailState.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <cmath>
#include <exception>
#include <string>
#include <variant>
#include <vector>

namespace velquin::UITestState {

namespace {

QString qs(const std::string &text) { return QString::fromStdString(text); }

// An absent text becomes null and an empty one stays "", so a reader can tell the two apart.
QJsonValue stringOrNull(const std::optional<std::string> &text)
{
    return text ? QJsonValue(qs(*text)) : QJsonValue(QJsonValue::Null);
}

// Looks a key up in a map whose values are texts. A missing key gives null, while an entry with an
// empty text still gives "".
template <typename Map, typename Key>
QJsonValue entryOrNull(const Map &map, const Key &key)
{
    const auto found = map.find(key);
    return found == map.end() ? QJsonValue(QJsonValue::Null) : QJsonValue(qs(found->second));
}

std::string_view originText(VadozExpansionOrigin origin)
{
    return origin == VadozExpansionOrigin::automatic ? "automatic" : "manual";
}

QString presentationText(const VadozPresentation &presentation)
{
    switch (presentation.presentationCase()) {
    case VadozPresentation::Case::compact: return QStringLiteral("compact");
    case VadozPresentation::Case::overview: return QStringLiteral("overview");
    case VadozPresentation::Case::focused: break;
    }
    // What is neither compact nor overview is treated as focused and must carry a focus context,
    // because the optional is dereferenced unconditionally.
    const VadozFocusContext context = *presentation.focusContext();
    // Reads for example "focused(VadozFocusContext(origin: manual, hasUserEngaged: false))".
    // Passing data() on as a C string relies on originText returning views of whole literals,
    // which end in a zero byte.
    return QStringLiteral("focused(VadozFocusContext(origin: %1, hasUserEngaged: %2))")
        .arg(QString::fromLatin1(originText(context.origin).data()),
             context.hasUserEngaged ? QStringLiteral("true") : QStringLiteral("false"));
}

constexpr std::string_view separator = " | ";
constexpr std::string_view workerPrefix = "  ↳ ";

// Flattens each board row into one line of text. A row that needs the user carries label, summary
// and state, as in "api | Run tests? | waiting"; grace and rest rows leave the summary out, and
// stale rows are the summary alone. The arrays keep the board's own order.
QJsonObject boardObject(const AttentionBoard &board)
{
    QJsonArray needsYou;
    for (const AttentionBoardRow &row : board.needsYou) {
        needsYou.append(qs(row.item.workspaceLabel + std::string(separator) + row.summary + std::string(separator) +
                           row.stateText));
    }
    QJsonArray grace;
    for (const AttentionBoardRow &row : board.grace)
        grace.append(qs(row.item.workspaceLabel + std::string(separator) + row.stateText));
    QJsonArray rest;
    for (const AttentionBoardRow &row : board.rest) {
        // A child row is marked by its prefix alone: "  ↳ api | working" against "api | working".
        // The leading spaces are part of the text.
        const std::string prefix = row.isChild ? std::string(workerPrefix) : std::string();
        rest.append(qs(prefix + row.item.workspaceLabel + std::string(separator) + row.stateText));
    }
    QJsonArray stale;
    for (const StaleEscalationRow &row : board.stale)
        stale.append(qs(row.summary));
    return QJsonObject{
        {QStringLiteral("needsYou"), needsYou},
        {QStringLiteral("grace"), grace},
        {QStringLiteral("rest"), rest},
        {QStringLiteral("hiddenWorkers"), static_cast<qint64>(board.hiddenWorkers)},
        {QStringLiteral("stale"), stale},
    };
}

// The command, the edit or the tool call the card shows as the ask's evidence.
QJsonValue contentEvidenceValue(const std::optional<InteractionContentEvidence> &evidence)
{
    if (!evidence)
        return QJsonValue(QJsonValue::Null);
    // What the agent's own dialog left out of the command or file, as it says it.
    const auto omission = [](const std::optional<InteractionOmission> &omitted) {
        return omitted ? QJsonValue(qs(omitted->marker)) : QJsonValue(QJsonValue::Null);
    };
    // The alternatives have different keys and no type field, so a reader tells them apart by
    // "command", "tool" or "file".
    if (const auto *command = std::get_if<InteractionCommandEvidence>(&*evidence)) {
        return QJsonObject{
            {QStringLiteral("command"), qs(command->command)},
            {QStringLiteral("reason"), stringOrNull(command->reason)},
            {QStringLiteral("environment"), stringOrNull(command->environment)},
            {QStringLiteral("omitted"), omission(command->omitted)},
        };
    }
    if (const auto *call = std::get_if<InteractionToolCallEvidence>(&*evidence)) {
        QJsonArray arguments;
        for (const InteractionToolArgument &argument : call->arguments)
            arguments.append(QJsonObject{{QStringLiteral("name"), qs(argument.name)},
                                         {QStringLiteral("value"), qs(argument.value)}});
        return QJsonObject{
            {QStringLiteral("server"), qs(call->server)},
            {QStringLiteral("tool"), qs(call->tool)},
            {QStringLiteral("arguments"), arguments},
        };
    }
    // Whatever is neither a command nor a tool call has to be a diff, since std::get throws for
    // another alternative. A new kind of evidence needs its own branch above this line.
    const auto &diff = std::get<InteractionDiffEvidence>(*evidence);
    QJsonArray lines;
    // Just the text of each line goes out; the counts of additions and removals are given
    // separately below.
    for (const InteractionDiffLine &line : diff.lines)
        lines.append(qs(line.text));
    return QJsonObject{
        {QStringLiteral("file"), qs(diff.filePath)},
        {QStringLiteral("additions"), static_cast<qint64>(diff.additions())},
        {QStringLiteral("removals"), static_cast<qint64>(diff.removals())},
        {QStringLiteral("lines"), lines},
        {QStringLiteral("omitted"), omission(diff.omitted)},
    };
}

// Flattens the prompt that the card works from, together with a few values the card derives from
// it. The three choice arrays run in parallel, so entry 2 of each describes the same choice.
QJsonObject interactionObject(const PendingInteraction &interaction)
{
    QJsonArray choices;
    QJsonArray descriptions;
    QJsonArray choiceKinds;
    for (const InteractionChoice &choice : interaction.choices) {
        choices.append(qs(choice.label));
        // A choice without a description still adds an empty text; skipping it would shift the
        // later descriptions against their choices.
        descriptions.append(qs(choice.description.value_or("")));
        choiceKinds.append(qs(std::string(rawValue(choice.kind))));
    }
    QJsonArray checked;
    for (std::int64_t index : interaction.presentation.checkedChoiceIndexes)
        checked.append(static_cast<qint64>(index));
    QJsonArray steps;
    for (const InteractionStep &step : interaction.steps)
        steps.append(qs(step.label));
    // What the card decides from the prompt: whether it offers a submit.
    const InteractionDisplayModel display(interaction);
    // Only the first text field counts, as the card shows only that one.
    std::string terminalDraft;
    const auto textEntry =
        std::find_if(interaction.choices.begin(), interaction.choices.end(),
                     [](const InteractionChoice &choice) { return choice.kind == InteractionChoiceKind::textEntry; });
    // Stays empty both when no choice takes text and when the text field has no draft yet.
    if (textEntry != interaction.choices.end())
        terminalDraft = textEntry->draft.value_or("");
    // Absent texts go out as "" in this object, and a missing cursor as -1, because 0 is a real
    // choice index. Of the members here only the evidence can be null.
    return QJsonObject{
        {QStringLiteral("provider"), qs(interaction.evidence.providerID)},
        {QStringLiteral("kind"), qs(std::string(rawValue(interaction.kind)))},
        {QStringLiteral("title"), qs(interaction.title.value_or(""))},
        {QStringLiteral("header"), qs(interaction.header.value_or(""))},
        {QStringLiteral("choices"), choices},
        {QStringLiteral("cursor"), static_cast<qint64>(interaction.presentation.selectedChoiceIndex.value_or(-1))},
        {QStringLiteral("terminalDraft"), qs(terminalDraft)},
        {QStringLiteral("lastWork"), qs(interaction.userPromptContext.value_or(""))},
        {QStringLiteral("body"), qs(interaction.body.value_or(""))},
        {QStringLiteral("evidence"), contentEvidenceValue(interaction.contentEvidence)},
        {QStringLiteral("descriptions"), descriptions},
        {QStringLiteral("choiceKinds"), choiceKinds},
        {QStringLiteral("mechanism"), qs(std::string(rawValue(interaction.presentation.mechanism)))},
        {QStringLiteral("checked"), checked},
        {QStringLiteral("steps"), steps},
        // The card's step counter shows only with a step strip.
        {QStringLiteral("step"),
         qs(interaction.steps.empty() ? std::string() : questionFlowCounter(interaction).value_or(""))},
        {QStringLiteral("showsSubmit"), display.showsExplicitSubmit},
        // The sentence above the choices when the card cannot show all the prompt is about.
        {QStringLiteral("leftOutNotice"), qs(leftOutNotice(interaction).value_or(""))},
    };
}

QJsonObject floorObject(const HardFloorVerdict &floor)
{
    return QJsonObject{
        {QStringLiteral("category"), qs(std::string(rawValue(floor.category)))},
        {QStringLiteral("target"), qs(floor.target)},
        {QStringLiteral("rule"), qs(floor.rule)},
        {QStringLiteral("evidence"), qs(floor.evidence)},
    };
}

QJsonObject escalationObject(const EscalationCardModel &card)
{
    // The worker is named by its tab when it has one and by its pane id otherwise. A missing
    // origin becomes "", while an answer not yet sent is null.
    return QJsonObject{
        {QStringLiteral("question"), qs(card.question)},
        {QStringLiteral("worker"), qs(card.workerTab.value_or(card.workerPaneID))},
        {QStringLiteral("orchestrator"), qs(card.orchestratorPaneID)},
        {QStringLiteral("origin"), qs(card.originPaneID.value_or(""))},
        {QStringLiteral("canAnswer"), card.canAnswer},
        {QStringLiteral("status"), qs(card.status)},
        {QStringLiteral("sentAnswer"), stringOrNull(card.sentAnswer)},
    };
}

QJsonObject shortcutsObject(const Settings &settings)
{
    QJsonObject shortcuts;
    // Walks every shortcut id rather than the stored overrides, so an id the user never changed
    // appears too.
    for (AppShortcutID id : allCases<AppShortcutID>) {
        const std::string name(rawValue(id));
        const ResolvedShortcut binding = settings.binding(id);
        QJsonValue issue = stringOrNull(binding.issue);
        // A problem of the binding itself comes first. Only without one is the registration
        // problem looked up, under the same raw name that serves as the key; with neither, the
        // issue is null.
        if (!binding.issue)
            issue = entryOrNull(settings.agentRegistrationProblems(), name);
        shortcuts.insert(qs(name), QJsonObject{
                                       {QStringLiteral("label"), stringOrNull(settings.shortcutLabel(id))},
                                       {QStringLiteral("issue"), issue},
                                       {QStringLiteral("enabled"), binding.shortcut.has_value()},
                                   });
    }
    return shortcuts;
}

// The overrides in the store's own encoding, read back, so the dump carries the stored structure.
QJsonObject overridesObject(const Settings &settings)
{
    // Each record is encoded by its own encode(), written out as text and parsed again by Qt, as
    // the two JSON types are joined here only through their text.
    try {
        JSONValue::Object members;
        for (const auto &[name, record] : settings.shortcutOverrides())
            members.emplace(name, record.encode());
        const std::string bytes = JSONValue(std::move(members)).serialized();
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(bytes), &error);
        // A parse error or an exception gives an empty object, which looks the same to a reader as
        // having no overrides.
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return {};
        return document.object();
    } catch (const std::exception &) {
        return {};
    }
}

// --- serialising ------------------------------------------------------------------------------

void appendString(QByteArray &out, const QString &text)
{
    static const char hex[] = "0123456789abcdef";
    out.append('"');
    const QByteArray utf8 = text.toUtf8();
    for (const char character : utf8) {
        // Where char is signed, the bytes of a non-ASCII character are negative. Without this cast
        // they would pass the test for control characters below and index the hex table out of
        // range.
        const auto byte = static_cast<unsigned char>(character);
        switch (byte) {
        case '"': out.append("\\\""); break;
        case '\\': out.append("\\\\"); break;
        // JSON allows a slash to be escaped but does not require it; a parser reads both forms as
        // the same text, though a plain text search in the dump has to look for the escaped one.
        case '/': out.append("\\/"); break;
        case '\b': out.append("\\b"); break;
        case '\f': out.append("\\f"); break;
        case '\n': out.append("\\n"); break;
        case '\r': out.append("\\r"); break;
        case '\t': out.append("\\t"); break;
        default:
            if (byte < 0x20) {
                out.append("\\u00");
                out.append(hex[byte >> 4]);
                out.append(hex[byte & 0xf]);
            } else {
                // Other bytes pass through unchanged. The bytes of a multi-byte UTF-8 character
                // are all 0x80 or higher, so none can be mistaken for a quote or a backslash.
                out.append(character);
            }
        }
    }
    out.append('"');
}

void appendNumber(QByteArray &out, const QJsonValue &value)
{
    const double number = value.toDouble();
    // JSON has no spelling for infinity or NaN, so they become null.
    if (!std::isfinite(number)) {
        out.append("null");
        return;
    }
    // toInteger gives 0 when the value is not a whole number that fits, so the comparison tells
    // the cases apart: 2.5 gives 0, which differs, and is printed as 2.5, while 3.0 gives 3 and is
    // printed as 3. Integers too large for a double to hold exactly still print all their digits,
    // because the integer is what gets written.
    const qint64 whole = value.toInteger();
    if (static_cast<double>(whole) == number)
        out.append(QByteArray::number(whole));
    else
        out.append(QByteArray::number(number, 'g', QLocale::FloatingPointShortest));
}

void appendIndent(QByteArray &out, int depth) { out.append(QByteArray(2 * depth, ' ')); }

// Declared ahead because objects and arrays write their members through it, and it calls back into
// them.
void appendValue(QByteArray &out, const QJsonValue &value, int depth);

// The opening brace goes where the cursor stands, after a key or an indent, so depth matters only
// for the lines that follow: members sit one level deeper and the closing brace returns to depth.
void appendObject(QByteArray &out, const QJsonObject &object, int depth)
{
    if (object.isEmpty()) {
        out.append("{}");
        return;
    }
    // Byte order of the UTF-8 keys, the same on every run whatever the container keeps.
    std::vector<std::pair<QByteArray, QString>> keys;
    // The UTF-8 form is kept for sorting and the original key for the lookup and the output, so
    // the key need not be converted back.
    for (auto it = object.begin(); it != object.end(); ++it)
        keys.emplace_back(it.key().toUtf8(), it.key());
    std::sort(keys.begin(), keys.end());
    out.append("{\n");
    for (std::size_t index = 0; index < keys.size(); ++index) {
        appendIndent(out, depth + 1);
        appendString(out, keys[index].second);
        out.append(" : ");
        appendValue(out, object.value(keys[index].second), depth + 1);
        // The comma depends on the position, as JSON allows none after the last member.
        out.append(index + 1 < keys.size() ? ",\n" : "\n");
    }
    appendIndent(out, depth);
    out.append('}');
}

void appendArray(QByteArray &out, const QJsonArray &array, int depth)
{
    if (array.isEmpty()) {
        out.append("[]");
        return;
    }
    out.append("[\n");
    // Elements keep their order, unlike object keys, because order carries meaning in an array.
    for (qsizetype index = 0; index < array.size(); ++index) {
        appendIndent(out, depth + 1);
        appendValue(out, array.at(index), depth + 1);
        out.append(index + 1 < array.size() ? ",\n" : "\n");
    }
    appendIndent(out, depth);
    out.append(']');
}

void appendValue(QByteArray &out, const QJsonValue &value, int depth)
{
    switch (value.type()) {
    // Undefined has no JSON form and is written as null, which keeps the text around it valid.
    case QJsonValue::Null:
    case QJsonValue::Undefined: out.append("null"); return;
    case QJsonValue::Bool: out.append(value.toBool() ? "true" : "false"); return;
    case QJsonValue::Double: appendNumber(out, value); return;
    case QJsonValue::String: appendString(out, value.toString()); return;
    case QJsonValue::Array: appendArray(out, value.toArray(), depth); return;
    case QJsonValue::Object: appendObject(out, value.toObject(), depth); return;
    }
}

void writeErrorFile(const std::filesystem::path &path, const std::string &description)
{
    // The suffix is appended to the whole name, so "ui.json" gives "ui.json.error" in the same
    // folder and the last good dump is not overwritten.
    std::filesystem::path errorPath = path;
    errorPath += ".error";
    try {
        writeFileAtomically(errorPath, "UAT dump failed: " + description,
                            AtomicWriteOptions{.fileMode = 0600, .missingFolderMode = std::nullopt});
    } catch (...) {
        // Nowhere left to report to; the driver sees neither file.
    }
}

} // namespace

// Reads the selection's parts from the model first and then lays them out by key. A part that does
// not apply is written as null or an empty container instead of being left out, so a reader can
// count on the same set of top-level keys in each dump.
QJsonObject dumpObject(VadozViewModel &model, std::chrono::system_clock::time_point now, const QJsonValue &onboarding)
{
    const std::optional<PaneInteractionState> state = model.selectedInteractionState();
    const std::optional<HardFloorVerdict> floor = model.selectedHardFloor();
    // The board is worked out for the moment passed in, not for a clock read here, so the caller
    // decides which time the dump stands for.
    const AttentionBoard board = model.attentionBoard(now);
    const std::optional<AgentRef> selected = model.selected();
    const std::optional<std::int64_t> recommended = model.selectedRecommendedChoice();
    const std::optional<EscalationCardModel> escalation = model.selectedEscalation();
    const std::optional<SentReceipt> receipt = model.selectedReceipt();
    const std::optional<GoneCard> &gone = model.goneCard();
    const Settings *settings = model.settings();

    QJsonArray needsYou;
    for (const AgentRef &agent : model.needsYouRefs())
        needsYou.append(qs(agent.id()));

    QJsonObject escalationErrors;
    for (const auto &[questionID, text] : model.escalationErrors())
        escalationErrors.insert(qs(questionID), qs(text));

    const QJsonValue null(QJsonValue::Null);
    QJsonObject object;
    object.insert(QStringLiteral("presentation"), presentationText(model.presentation()));
    object.insert(QStringLiteral("selected"), selected ? QJsonValue(qs(selected->id())) : null);
    object.insert(QStringLiteral("needsYou"), needsYou);
    object.insert(QStringLiteral("board"), boardObject(board));
    object.insert(QStringLiteral("interaction"),
                  state && state->interaction ? QJsonValue(interactionObject(*state->interaction)) : null);
    object.insert(QStringLiteral("recommended"), recommended ? QJsonValue(static_cast<qint64>(*recommended)) : null);
    object.insert(QStringLiteral("floor"), floor ? QJsonValue(floorObject(*floor)) : null);
    object.insert(QStringLiteral("floorArmed"), model.selectedFloorArmed());
    object.insert(QStringLiteral("escalation"), escalation ? QJsonValue(escalationObject(*escalation)) : null);
    // Only the error of the escalation selected now; "escalationErrors" below holds those of all
    // questions by id.
    object.insert(QStringLiteral("escalationError"),
                  escalation ? entryOrNull(model.escalationErrors(), escalation->questionID) : null);
    object.insert(QStringLiteral("escalationErrors"), escalationErrors);
    // The receipt is an array read by position: headline, detail, footnote. The gone card below is
    // likewise title, then subtitle.
    object.insert(QStringLiteral("receipt"),
                  receipt ? QJsonValue(QJsonArray{qs(receipt->headline), qs(receipt->detail), qs(receipt->footnote)})
                          : null);
    object.insert(QStringLiteral("gone"), gone ? QJsonValue(QJsonArray{qs(gone->title), qs(gone->subtitle)}) : null);
    object.insert(QStringLiteral("error"), stringOrNull(model.lastError()));
    object.insert(QStringLiteral("phase"), state ? QJsonValue(qs(std::string(rawValue(state->phase)))) : null);
    // Both notices are kept per agent, so without a selected agent there is nothing to look up and
    // they are null.
    object.insert(QStringLiteral("changedUnderYou"), selected ? entryOrNull(model.changedUnderYou(), *selected) : null);
    object.insert(QStringLiteral("refusal"), selected ? entryOrNull(model.refusalNotices(), *selected) : null);
    // The card's prompt as the screen shows it: whether the last frame holds the prompt the card
    // draws now, and whether it has settled there. Null while no card has reached the screen. A
    // prompt read but not yet handed to the card is not on the screen, though this dump already
    // shows its choices.
    const std::optional<PaintedPrompt> &painted = model.paintedPrompt();
    // Both the drawn and the shown prompt have to equal the painted one. When either has moved on,
    // "current" turns false but the object stays, so a driver can tell an outdated frame from no
    // frame at all.
    const bool current = painted && model.drawnPrompt() == painted->drawn && model.shownPrompt() == painted->drawn;
    object.insert(QStringLiteral("painted"),
                  painted ? QJsonValue(QJsonObject{{QStringLiteral("current"), current},
                                                   {QStringLiteral("settled"), painted->settled}})
                          : null);
    object.insert(QStringLiteral("onboarding"), onboarding);
    object.insert(QStringLiteral("shortcuts"), settings ? QJsonValue(shortcutsObject(*settings)) : null);
    // Without settings this is an empty object where its neighbours are null or false, so the key
    // always holds an object.
    object.insert(QStringLiteral("shortcutOverrides"), settings ? overridesObject(*settings) : QJsonObject());
    object.insert(QStringLiteral("shortcutFeedback"), settings ? stringOrNull(settings->shortcutFeedback()) : null);
    object.insert(QStringLiteral("capturingShortcut"), settings ? settings->isCapturingShortcut() : false);
    return object;
}

// Writes the tree with sorted keys, two spaces per level and a final newline, so equal trees give
// equal bytes. An object with b = 1 and an empty array a puts "a" : [] on the first inner line and
// "b" : 1 on the second.
QByteArray serialise(const QJsonObject &object)
{
    QByteArray out;
    appendObject(out, object, 0);
    out.append('\n');
    return out;
}

void writeDump(const QJsonObject &object, const std::filesystem::path &path)
{
    std::string failure;
    try {
        // Serialising happens inside the try as well, so an exception thrown there is reported in
        // the same way as a failed write.
        const QByteArray bytes = serialise(object);
        writeFileAtomically(path, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                            AtomicWriteOptions{.fileMode = 0600, .missingFolderMode = std::nullopt});
        return;
    } catch (const std::exception &error) {
        failure = error.what();
    } catch (...) {
        failure = "unknown error";
    }
    // Reached only after a failure, as success returns inside the try. The note is written outside
    // the handlers, and writeErrorFile swallows its own write errors.
    writeErrorFile(path, failure);
}

} // namespace velquin::UITestState
