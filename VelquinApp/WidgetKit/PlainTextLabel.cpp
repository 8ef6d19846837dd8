#include "VelquinApp/WidgetKit/PlainTextLabel.h"

#include <QClipboard>
#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QTextBoundaryFinder>
#include <QTextDocument>

#include <vector>

namespace velquin::PlainTextLabel {

namespace {

constexpr QChar breakOpportunity(0x200B); // zero width space
const char *const givenTextProperty = "velquinGivenText";
const char *const shownTextProperty = "velquinShownText";
const char *const copiesGivenTextProperty = "velquinCopiesGivenText";

// Where the text as set stands at `shownIndex` of the text shown: every character of the shown text
// that the text as set lacks at that point is a break added for wrapping.
qsizetype givenIndex(const QString &shown, const QString &given, qsizetype shownIndex)
{
    qsizetype at = 0;
    for (qsizetype index = 0; index < shownIndex && index < shown.size(); ++index) {
        if (at < given.size() && shown[index] == given[at])
            ++at;
    }
    return at;
}

// The selection of a label whose text carries added breaks, as the text was set.
QString selectedGivenText(const QLabel &label)
{
    if (!label.hasSelectedText())
        return {};
    const QString shown = label.text();
    const QString given = text(&label);
    const qsizetype from = givenIndex(shown, given, label.selectionStart());
    const qsizetype to = givenIndex(shown, given, label.selectionStart() + label.selectedText().size());
    return given.mid(from, to - from);
}

// Copies of a selectable label's selection hold the text as set: the label's own copy would carry
// the breaks added for wrapping, which break a pasted command.
class GivenTextCopy final : public QObject {
public:
    explicit GivenTextCopy(QLabel *label) : QObject(label), m_label(label) { label->installEventFilter(this); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const QEvent::Type type = event->type();
        const bool copies =
            (type == QEvent::KeyPress && static_cast<QKeyEvent *>(event)->matches(QKeySequence::Copy)) ||
            type == QEvent::ContextMenu || type == QEvent::MouseButtonRelease;
        // Other events may come while the label is being destroyed (a synthetic leave), when it is a
        // label no more: they are not looked at. A label without added breaks copies as it always does.
        if (!copies || watched != parent() || text(m_label) == m_label->text())
            return false;
        if (type == QEvent::KeyPress) {
            copy(QClipboard::Clipboard);
            event->accept();
            return true;
        }
        if (type == QEvent::ContextMenu) {
            showMenu(static_cast<QContextMenuEvent *>(event)->globalPos());
            return true;
        }
        // The label puts its selection on the X11 selection as it handles the release.
        QMetaObject::invokeMethod(
            this, [this] { copy(QClipboard::Selection); }, Qt::QueuedConnection);
        return false;
    }

private:
    void copy(QClipboard::Mode mode)
    {
        QClipboard *clipboard = QGuiApplication::clipboard();
        if (!m_label || !m_label->hasSelectedText() || !clipboard)
            return;
        if (mode == QClipboard::Selection && !clipboard->supportsSelection())
            return;
        clipboard->setText(selectedGivenText(*m_label), mode);
    }

    // The label's own menu for plain selectable text: Copy and Select All.
    void showMenu(const QPoint &at)
    {
        QMenu menu(m_label);
        QAction *copyAction = menu.addAction(QStringLiteral("&Copy"), [this] { copy(QClipboard::Clipboard); });
        copyAction->setShortcut(QKeySequence::Copy);
        copyAction->setEnabled(m_label->hasSelectedText());
        menu.addAction(QStringLiteral("Select All"), [this] { m_label->setSelection(0, m_label->text().size()); });
        menu.exec(at);
    }

    QPointer<QLabel> m_label;
};

} // namespace

QLabel *make(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(parent);
    setText(label, text);
    return label;
}

void setText(QLabel *label, const QString &text)
{
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(label->textInteractionFlags() & ~Qt::LinksAccessibleByMouse);
    label->setOpenExternalLinks(false);
    const QString shown = label->wordWrap() ? withBreakOpportunities(text) : text;
    label->setProperty(givenTextProperty, shown == text ? QVariant() : QVariant(text));
    label->setProperty(shownTextProperty, shown == text ? QVariant() : QVariant(shown));
    label->setText(shown);
}

QString text(const QLabel *label)
{
    // Only while the label still shows what setText gave it.
    const QVariant shown = label->property(shownTextProperty);
    if (!shown.isValid() || shown.toString() != label->text())
        return label->text();
    return label->property(givenTextProperty).toString();
}

QString withBreakOpportunities(const QString &text)
{
    QString result;
    QTextBoundaryFinder lines(QTextBoundaryFinder::Line, text);
    qsizetype start = 0;
    for (qsizetype end = lines.toNextBoundary(); end != -1; end = lines.toNextBoundary()) {
        const QStringView run = QStringView(text).mid(start, end - start);
        start = end;
        std::vector<qsizetype> bounds{0};
        const QString runText = run.toString();
        QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, runText);
        for (qsizetype at = characters.toNextBoundary(); at != -1; at = characters.toNextBoundary())
            bounds.push_back(at);
        int visible = 0;
        for (std::size_t index = 0; index + 1 < bounds.size(); ++index)
            visible += run[bounds[index]].isSpace() ? 0 : 1;
        if (visible <= longestUnbrokenRun) {
            result += run;
            continue;
        }
        for (std::size_t index = 0; index + 1 < bounds.size(); ++index) {
            const QStringView character = run.mid(bounds[index], bounds[index + 1] - bounds[index]);
            result += character;
            const bool last = index + 2 == bounds.size();
            if (!last && !character.front().isSpace() && !run[bounds[index + 1]].isSpace())
                result += breakOpportunity;
        }
    }
    return result;
}

void setSelectable(QLabel *label)
{
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setCursor(Qt::IBeamCursor);
    if (!label->property(copiesGivenTextProperty).toBool()) {
        label->setProperty(copiesGivenTextProperty, true);
        new GivenTextCopy(label);
    }
}

QString toolTip(const QString &text)
{
    if (text.isEmpty())
        return {};
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNormal);
}

} // namespace velquin::PlainTextLabel
