#pragma once

#include "Platform/Desktop/ClipboardWriting.h"
#include "Platform/Desktop/URLOpening.h"
#include "VelquinApp/Runtime/SessionRegistryTestSupport.h"
#include "VelquinApp/Settings/JSONFileUserDefaultsStore.h"
#include "VelquinApp/Settings/Settings.h"
#include "VelquinApp/SettingsWindow/ElidedTextLabel.h"
#include "VelquinApp/WidgetKit/VadozPalette.h"
#include "support/FakeCommandRunner.h"
#include "support/TemporaryFolder.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sys/stat.h>

namespace velquin::sectionstest {

// The preferences in a real file under a private XDG config folder; `reopen()` reads that file
// afresh, as the next start of the app would.
class PreferencesFile {
public:
    std::filesystem::path path() const { return JSONFileUserDefaultsStore::standardPath(environment()); }
    SocketPath::Environment environment() const
    {
        return {{"XDG_CONFIG_HOME", folder.path().string()}, {"HOME", folder.path().string()}};
    }
    std::unique_ptr<Settings> open() const
    {
        return std::make_unique<Settings>(std::make_shared<JSONFileUserDefaultsStore>(path()));
    }
    std::string contents() const
    {
        std::ifstream in(path());
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    test::TemporaryFolder folder{"vq-prefs"};
};

using registrytest::ListedSession;
using registrytest::ScriptedListings;
using registrytest::sessionsJSON;

class RecordingClipboard final : public ClipboardWriting {
public:
    void setText(const std::string &text) override { texts.push_back(text); }
    std::vector<std::string> texts;
};

class RecordingOpener final : public URLOpening {
public:
    bool openURL(const std::string &address) override
    {
        addresses.push_back(address);
        return answer;
    }
    std::vector<std::string> addresses;
    bool answer = true;
};

// A stand-in herdr: an executable script named "herdr" alone in a private folder on PATH.
class FakeHerdrTool {
public:
    explicit FakeHerdrTool(const std::string &script)
    {
        std::filesystem::create_directories(bin());
        const std::string file = (bin() / "herdr").string();
        std::ofstream(file) << "#!/bin/sh\n" << script;
        ::chmod(file.c_str(), 0700);
    }
    std::filesystem::path bin() const { return folder.path() / "bin"; }
    std::string file(const std::string &name) const { return folder.file(name); }
    SocketPath::Environment environment() const { return {{"PATH", bin().string()}, {"HOME", folder.path().string()}}; }

    test::TemporaryFolder folder{"vq-herdr"};
};

// The settings window's dark colours, so pictures look as the window shows them.
inline QPalette darkPalette()
{
    QPalette palette = QApplication::palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, VadozPalette::surface());
        palette.setColor(group, QPalette::WindowText, VadozPalette::primaryText());
        palette.setColor(group, QPalette::Base, VadozPalette::elevated());
        palette.setColor(group, QPalette::Text, VadozPalette::primaryText());
        palette.setColor(group, QPalette::Button, VadozPalette::selected());
        palette.setColor(group, QPalette::ButtonText, VadozPalette::primaryText());
        palette.setColor(group, QPalette::PlaceholderText, VadozPalette::tertiaryText());
    }
    palette.setColor(QPalette::Disabled, QPalette::ButtonText, VadozPalette::disabledText());
    return palette;
}

inline QString pictureFolder()
{
    QDir folder(QString::fromUtf8(VELQUIN_TEST_ARTEFACTS_DIR));
    folder.mkpath(QStringLiteral("settings-sections"));
    return folder.filePath(QStringLiteral("settings-sections"));
}

// The widget drawn at `scale` device pixels per logical pixel over the window's colour.
inline QImage picture(QWidget *widget, int scale)
{
    QImage image(widget->size() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(VadozPalette::surface());
    widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

template <typename Widget>
Widget *child(const QWidget &root, const QString &name)
{
    return root.findChild<Widget *>(name);
}

// The text of a plain label or a one-line label; "<missing>" when there is none.
inline QString labelText(const QWidget &root, const QString &name)
{
    if (const auto *label = root.findChild<QLabel *>(name))
        return label->text();
    if (const auto *line = root.findChild<ElidedTextLabel *>(name))
        return line->text();
    return QStringLiteral("<missing>");
}

// A child that exists and is not hidden by itself or a parent below `root`.
inline bool shows(const QWidget &root, const QString &name)
{
    const QWidget *widget = root.findChild<QWidget *>(name);
    return widget != nullptr && widget->isVisibleTo(&root);
}

inline void pump()
{
    for (int turn = 0; turn < 4; ++turn) {
        registrytest::settle();
        QApplication::processEvents();
    }
}

} // namespace velquin::sectionstest
