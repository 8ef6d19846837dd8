#include "VelquinApp/Shell/UITestPictures.h"

#include "HerdrClient/Support/Files/AtomicFileWriter.h"
#include "VelquinApp/Expanded/AttentionBoardView.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/SettingsWindow/AppShortcutRow.h"
#include "VelquinApp/Vadoz/VadozPanel.h"
#include "VelquinApp/ViewModel/VadozViewModel.h"
#include "VelquinApp/WidgetKit/PlainTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"

#include <QApplication>
#include <QBuffer>
#include <QLabel>
#include <QLayout>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include <memory>

namespace velquin::UITestPictures {

namespace {

// What the board's overview card is drawn at, in logical pixels.
constexpr int boardWidth = 520;
constexpr int boardPadding = 14;
constexpr qreal boardScale = 2;
constexpr QSize shortcutsSize{800, 1000};
constexpr int shortcutsPadding = 24;
constexpr int shortcutsSpacing = 12;

// Writes the picture and says whether it did; a failure to encode or to write leaves no file.
bool writePNG(const QImage &image, const std::filesystem::path &file)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return false;
    try {
        writeFileAtomically(file, std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
                            AtomicWriteOptions{.fileMode = 0600, .missingFolderMode = std::nullopt});
    } catch (...) {
        // The caller vetted the path; a write that still fails (no such folder, say) is its answer.
        return false;
    }
    return true;
}

// Lays out a widget tree that is about to be painted without an event-loop turn in between.
void layOut(QWidget *root)
{
    for (int pass = 0; pass < 2; ++pass) {
        if (root->layout())
            root->layout()->activate();
        for (QWidget *child : root->findChildren<QWidget *>()) {
            if (child->layout())
                child->layout()->activate();
        }
    }
}

// A top-level widget that is laid out and painted like a shown one but never reaches the screen.
std::unique_ptr<QWidget> offscreenRoot()
{
    auto root = std::make_unique<QWidget>();
    root->setAttribute(Qt::WA_DontShowOnScreen);
    return root;
}

QImage render(QWidget &root, qreal scale)
{
    QImage image((QSizeF(root.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    root.render(&image);
    return image.convertToFormat(QImage::Format_ARGB32);
}

qreal screenScale()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    return screen ? screen->devicePixelRatio() : 1;
}

} // namespace

bool snapshotPanel(const std::filesystem::path &file)
{
    VadozPanel *panel = nullptr;
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *candidate = qobject_cast<VadozPanel *>(window);
        if (candidate && candidate->isVisible()) {
            panel = candidate;
            break;
        }
    }
    if (!panel)
        return false;
    layOut(panel);
    QPixmap cached = panel->grab();
    if (cached.isNull())
        return false;
    // Pixel for pixel: the picture has the screen's resolution.
    cached.setDevicePixelRatio(1);
    QImage picture(cached.size(), QImage::Format_ARGB32);
    if (picture.isNull())
        return false;
    // The panel's transparent parts come out dark grey rather than black or see-through.
    picture.fill(QColor::fromRgbF(0.13, 0.13, 0.13, 1));
    {
        QPainter painter(&picture);
        painter.drawPixmap(0, 0, cached);
    }
    writePNG(picture, file);
    return true;
}

void snapshotWindow(QWidget &window, const std::filesystem::path &file)
{
    layOut(&window);
    writePNG(window.grab().toImage(), file);
}

bool snapshotBoard(VadozViewModel &model, const std::filesystem::path &file)
{
    const AttentionBoard board = model.attentionBoard(model.now());
    std::unique_ptr<QWidget> root = offscreenRoot();
    root->setAutoFillBackground(true);
    QPalette colours = root->palette();
    colours.setColor(QPalette::Window, VadozPalette::surface());
    colours.setColor(QPalette::WindowText, VadozPalette::primaryText());
    root->setPalette(colours);
    auto *stack = new QVBoxLayout(root.get());
    stack->setContentsMargins(boardPadding, boardPadding, boardPadding, boardPadding);
    stack->setSpacing(0);
    auto *view = new AttentionBoardView(model, model, root.get());
    view->setBoard(board);
    stack->addWidget(view);

    // Width fixed, height from the content at that width.
    root->setFixedWidth(boardWidth);
    root->show();
    layOut(root.get());
    const int inner = boardWidth - 2 * boardPadding;
    int height = view->hasHeightForWidth() ? view->heightForWidth(inner) : -1;
    if (height < 0)
        height = view->sizeHint().height();
    root->setFixedHeight(height + 2 * boardPadding);
    layOut(root.get());

    return writePNG(render(*root, boardScale), file);
}

bool snapshotShortcuts(Settings &settings, const std::filesystem::path &file)
{
    std::unique_ptr<QWidget> root = offscreenRoot();
    root->setAutoFillBackground(true);
    root->setBackgroundRole(QPalette::Window);
    auto *stack = new QVBoxLayout(root.get());
    stack->setContentsMargins(shortcutsPadding, shortcutsPadding, shortcutsPadding, shortcutsPadding);
    stack->setSpacing(shortcutsSpacing);

    QLabel *title = PlainTextLabel::make(QStringLiteral("Settings · Keyboard"), root.get());
    QFont titleFont = title->font();
    titleFont.setPixelSize(17);
    title->setFont(titleFont);
    stack->addWidget(title);
    for (AppShortcutID id : appShortcutKeyboardSection())
        stack->addWidget(new AppShortcutRow(settings, id, false, root.get()));
    if (settings.shortcutFeedback()) {
        QLabel *feedback = PlainTextLabel::make(QString::fromStdString(*settings.shortcutFeedback()), root.get());
        feedback->setObjectName(QStringLiteral("shortcut-feedback"));
        feedback->setWordWrap(true);
        QPalette orange = feedback->palette();
        orange.setColor(QPalette::WindowText, QColor(255, 149, 0));
        feedback->setPalette(orange);
        stack->addWidget(feedback);
    }
    stack->addStretch(1);

    root->setFixedSize(shortcutsSize);
    root->show();
    layOut(root.get());
    return writePNG(render(*root, screenScale()), file);
}

} // namespace velquin::UITestPictures
