/*
 * Copies the screen-saver program into the user's folder, adds it to xscreensaver's list and
 * reports how the installed copy compares with the source. installNow() checks the preconditions,
 * hands an InstallJob to a one-thread pool, then resumes to publish the outcome sentence and call
 * refresh(). installBlocking() does the file work and edits the list last, so a failed copy adds
 * no entry for it. refresh() works out the state from the files each time, and
 * reloadInstalledSaver() calls it before it decides anything.
 */
#include "VelquinApp/ScreenSave/ScreenSaverInstaller.h"

#include "HerdrClient/Support/Async/Detach.h"
#include "HerdrClient/Support/Files/AtomicFileWriter.h"
#include "HerdrClient/Support/Files/BoundedFileReader.h"
#include "VelquinApp/ScreenSave/XScreenSaverDefaults.h"
#include "VelquinApp/ScreenSave/XScreenSaverPrograms.h"

#include <QFuture>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <cerrno>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace velquin {

namespace {

constexpr std::string_view entryTitle = "Velquin";
// The program is a few megabytes; anything far larger is not it.
constexpr std::uint64_t largestProgram = 512ull * 1024 * 1024;

const std::string inAppStillWorks = " The in-app screen save (Preview) still works.";
// What makes xscreensaver write its whole file.
const std::string settingsWriteTheFile =
    "xscreensaver's settings write the whole file only when a setting changes, not when they are just opened";

// The version lives in a file beside the installed program, so both share one folder.
std::filesystem::path versionFile(const std::filesystem::path &installed)
{
    return installed.parent_path() / ScreenSaverInstaller::versionFileName;
}

bool isExecutableFile(const std::filesystem::path &path)
{
    // The error code overload makes a missing path give false instead of throwing. The
    // regular-file test is needed because access() with X_OK also succeeds on a folder that may be
    // entered.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error) && ::access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> readVersion(const std::filesystem::path &installed)
{
    const BoundedFileRead read = readBoundedFile(versionFile(installed), 256);
    if (!read.isOk())
        return std::nullopt;
    // installBlocking() ends the version with a newline, which must go before refresh() compares
    // it: "1.4\n" becomes "1.4". A file with nothing but spaces and line ends counts as no
    // version.
    std::string text = read.bytes;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    if (text.empty())
        return std::nullopt;
    return text;
}

AtomicWriteOptions withMode(mode_t mode, bool followLinks = false)
{
    AtomicWriteOptions options;
    options.fileMode = mode;
    options.followLinks = followLinks;
    return options;
}

// All that the worker needs, held by value, so the pool thread never touches the installer's
// members.
struct InstallJob {
    std::filesystem::path source;
    std::optional<std::string> version;
    std::filesystem::path installed;
    std::filesystem::path preferences;
    std::vector<std::filesystem::path> defaults;
    std::string command;
    std::string legacyCommand;
};

// The file xscreensaver's settings would write from its defaults, with our entry, or the sentence
// saying why there is none.
struct MadePreferences {
    std::optional<std::string> file;
    std::string refusal;
};

// Uses the first defaults file that exists. A missing one moves on to the next, but one that
// exists and can't be used ends the search, so the refusal names that file: with the first missing
// and the second unreadable, the third is not tried.
MadePreferences preferencesFromDefaults(const InstallJob &job)
{
    std::string reason = "no defaults of xscreensaver were found";
    for (const std::filesystem::path &defaults : job.defaults) {
        const BoundedFileRead read = readBoundedFile(defaults, ScreenSaverInstaller::largestPreferencesFile);
        if (read.outcome == BoundedFileRead::Outcome::missing)
            continue;
        std::optional<std::string> file;
        if (read.isOk())
            file = XScreenSaverDefaults::preferencesFile(read.bytes, defaults.string());
        if (file) {
            XScreenSaverPrograms::Result edit = XScreenSaverPrograms::add(*file, entryTitle, job.command);
            if (edit.edit == XScreenSaverPrograms::Edit::added)
                return {std::move(edit.file), {}};
        }
        reason = "its defaults in " + defaults.string() +
                 (read.isOk() ? " hold no list of screen savers" : " could not be read");
        break;
    }
    return {std::nullopt, "The screen saver can't be installed yet: xscreensaver has not written " +
                              job.preferences.string() + ", and " + reason + ". " + settingsWriteTheFile +
                              ": open them (Open Screen Saver Settings…), change Blank After, then try again." +
                              inAppStillWorks};
}

// Runs on the installer's pool: plain files only, the outcome as a sentence.
std::optional<std::string> installBlocking(InstallJob job)
{
    try {
        // A user who never changed a setting has no file yet: it is made before anything is copied,
        // so a refusal leaves everything as it was.
        std::optional<std::string> fresh;
        // symlink_status() does not follow links, so a dangling link counts as an existing file.
        // No fresh file is made for it, and the read further down reports the problem.
        std::error_code statusError;
        if (std::filesystem::symlink_status(job.preferences, statusError).type() ==
            std::filesystem::file_type::not_found) {
            MadePreferences made = preferencesFromDefaults(job);
            if (!made.file)
                return made.refusal;
            fresh = std::move(made.file);
        }

        const BoundedFileRead program = readBoundedFile(job.source, largestProgram);
        if (!program.isOk())
            return "Could not read the screen saver at " + job.source.string() + ".";
        AtomicWriteOptions executable = withMode(0755);
        executable.missingFolderMode = 0700;
        writeFileAtomically(job.installed, program.bytes, executable);
        if (job.version) {
            writeFileAtomically(versionFile(job.installed), *job.version + "\n", withMode(0644));
        } else {
            // A version file left by an earlier install would describe the wrong build, and a
            // later refresh() could compare against it. Without the file, readVersion() gives
            // nothing and no update is claimed. A failed removal does not fail the install.
            std::error_code ignored;
            std::filesystem::remove(versionFile(job.installed), ignored);
        }

        if (fresh) {
            // Readable by all, as xscreensaver makes it; never over a file it wrote meanwhile.
            AtomicWriteOptions created = withMode(0644);
            created.replaceExisting = false;
            try {
                writeFileAtomically(job.preferences, *fresh, created);
                return std::nullopt;
            } catch (const FileError &error) {
                // EEXIST means the file appeared after the check at the top, so control falls out
                // of this block and edits it like one that was there from the start. Any other
                // failure goes on to the outer handler.
                if (error.kind != FileError::Kind::rename || error.errorNumber != EEXIST)
                    throw;
            }
        }

        const BoundedFileRead preferences =
            readBoundedFile(job.preferences, ScreenSaverInstaller::largestPreferencesFile);
        if (!preferences.isOk())
            return "Could not read " + job.preferences.string() + ".";
        const XScreenSaverPrograms::Result edit =
            XScreenSaverPrograms::add(preferences.bytes, entryTitle, job.command, job.legacyCommand);
        if (edit.edit == XScreenSaverPrograms::Edit::noList)
            return job.preferences.string() + " has no list of screen savers to add Velquin to. " +
                   settingsWriteTheFile + ": open them, change Blank After, then try again.";
        // Any other result writes nothing, so repeating an install that changes nothing also
        // leaves the earlier backup as it was.
        if (edit.edit == XScreenSaverPrograms::Edit::added || edit.edit == XScreenSaverPrograms::Edit::replaced) {
            // The user's file keeps its mode; the backup is the file as it was before this edit.
            struct stat status {};
            // st_mode also holds the file type, and the mask keeps just the permission bits:
            // 0100644 becomes 0644. If the mode can't be read, both files are made private to the
            // user.
            const mode_t mode = ::stat(job.preferences.c_str(), &status) == 0 ? (status.st_mode & 07777) : 0600;
            std::filesystem::path backup = job.preferences;
            backup += ScreenSaverInstaller::backupSuffix;
            // The backup comes first: if it can't be written, the exception leaves the user's file
            // untouched.
            writeFileAtomically(backup, preferences.bytes, withMode(mode));
            // Links are followed here, unlike for the backup, because the user's preferences file
            // may itself be a symbolic link.
            writeFileAtomically(job.preferences, edit.file, withMode(mode, true));
        }
        return std::nullopt;
    } catch (const FileError &error) {
        // A failed write becomes the outcome sentence, which installNow() shows like any other
        // refusal.
        return std::string(error.what()) + ".";
    }
}

} // namespace

ScreenSaverInstaller::ScreenSaverInstaller(Services services, QObject *parent)
    : QObject(parent), m_services(std::move(services))
{
    // One thread means that no two jobs of this installer can write the same files at once.
    m_pool.setMaxThreadCount(1);
}

// Blocks until a running job has finished its file work, so the pool is not torn down in the
// middle of an install.
ScreenSaverInstaller::~ScreenSaverInstaller() { m_pool.waitForDone(); }

std::optional<std::filesystem::path>
ScreenSaverInstaller::locateSource(const std::optional<std::filesystem::path> &executableFolder,
                                   const std::optional<std::filesystem::path> &developmentBuildFolder)
{
    // Candidates are tried in order and the first absolute, executable one wins. For an executable
    // folder of /usr/bin these are /usr/bin itself, then /usr/share/velquin, then the development
    // build folder if one is given.
    std::vector<std::filesystem::path> candidates;
    if (executableFolder) {
        candidates.push_back(*executableFolder / programName);
        candidates.push_back(executableFolder->parent_path() / "share" / "velquin" / programName);
    }
    if (developmentBuildFolder)
        candidates.push_back(*developmentBuildFolder / programName);
    for (const std::filesystem::path &candidate : candidates)
        if (candidate.is_absolute() && isExecutableFile(candidate))
            return candidate;
    return std::nullopt;
}

std::filesystem::path ScreenSaverInstaller::defaultInstalledPath(const std::filesystem::path &home)
{
    return home / ".local" / "lib" / "velquin" / programName;
}

std::vector<std::filesystem::path> ScreenSaverInstaller::systemDefaults()
{
    return {"/etc/X11/app-defaults/XScreenSaver", "/usr/share/X11/app-defaults/XScreenSaver",
            "/usr/lib/X11/app-defaults/XScreenSaver"};
}

void ScreenSaverInstaller::refresh()
{
    const bool sourceExists = m_services.source && isExecutableFile(*m_services.source);
    bool installedExists = isExecutableFile(m_services.installed);
    if (installedExists) {
        // Copied but no longer listed (the user edited the list) is not installed for xscreensaver.
        const BoundedFileRead preferences = readBoundedFile(m_services.preferences, largestPreferencesFile);
        // A path that can't be written as an xscreensaver command gives no value here, and the
        // program then counts as not installed.
        const std::optional<std::string> command = XScreenSaverPrograms::command(m_services.installed.string());
        installedExists = preferences.isOk() && command && XScreenSaverPrograms::lists(preferences.bytes, *command);
    }
    ScreenSaverInstallationState next = ScreenSaverInstallationState::installed;
    // A missing source outranks the rest: even a copy that is installed and listed gives
    // sourceUnavailable.
    if (!sourceExists) {
        next = ScreenSaverInstallationState::sourceUnavailable;
    } else if (!installedExists) {
        next = ScreenSaverInstallationState::notInstalled;
    } else {
        // Any difference counts, with no sense of newer or older: source "1.4" against installed
        // "1.5" also gives updateAvailable. If either version is unknown, the state stays
        // installed.
        const std::optional<std::string> installedVersion = readVersion(m_services.installed);
        if (m_services.sourceVersion && installedVersion && *m_services.sourceVersion != *installedVersion)
            next = ScreenSaverInstallationState::updateAvailable;
    }
    setState(next);
}

// Returns without waiting for the copy; the outcome arrives later through messageChanged and
// stateChanged.
void ScreenSaverInstaller::install() { detach(installNow(), "ScreenSaverInstaller::install"); }

Task<> ScreenSaverInstaller::installNow()
{
    // A click while a copy runs is the same request.
    if (m_installing)
        co_return;
    // Taken before the first suspension, since after it `this` may no longer be valid.
    const QPointer<ScreenSaverInstaller> self(this);
    if (!m_services.source || !isExecutableFile(*m_services.source)) {
        setMessage("Build velquin-screensaver first (cmake --build build --target velquin-screensaver), then try "
                   "again.");
        refresh();
        co_return;
    }
    if (!m_services.hostInstalled || !m_services.hostInstalled()) {
        setMessage("The screen saver can't be installed here: xscreensaver is not installed, and Velquin adds "
                   "itself to xscreensaver only." +
                   inAppStillWorks);
        co_return;
    }
    const std::optional<std::string> command = XScreenSaverPrograms::command(m_services.installed.string());
    if (!command) {
        setMessage("The screen saver can't be installed to " + m_services.installed.string() +
                   ": xscreensaver runs a program only from a path without spaces, quotes, backslashes, control "
                   "characters or any of * ? $ & ! < > [ ] ; ` =." +
                   inAppStillWorks);
        co_return;
    }

    // Set only after the last refusal, so a refused request does not block the next one. Nothing
    // suspends between the check at the top and this line, so a second click can't slip in
    // between.
    m_installing = true;
    InstallJob job{*m_services.source,
                   m_services.sourceVersion,
                   m_services.installed,
                   m_services.preferences,
                   m_services.defaults,
                   *command,
                   XScreenSaverPrograms::legacyCommand(m_services.installed.string())};
    QFuture<std::optional<std::string>> pending = QtConcurrent::run(&m_pool, &installBlocking, std::move(job));
    // Suspends here, so the event loop keeps running while the pool copies files.
    const std::optional<std::string> failure = co_await pending;
    // The installer may have been destroyed during the wait, so no member is touched before this
    // check.
    if (!self)
        co_return;
    m_installing = false;
    setMessage(failure ? *failure
                       : "Installed for xscreensaver. Choose Velquin in its settings (Open Screen Saver Settings…), "
                         "then click Reload Installed Saver so a running copy makes way for this build.");
    // Runs after a failure too, because the program may have been copied before the list edit
    // failed.
    refresh();
}

void ScreenSaverInstaller::reloadInstalledSaver()
{
    // The files may have changed since the last look, so the state is read again before it is
    // relied on.
    refresh();
    if (m_state != ScreenSaverInstallationState::installed &&
        m_state != ScreenSaverInstallationState::updateAvailable) {
        setMessage("Finish installing the latest saver before reloading it.");
        return;
    }
    // Without a reload service the count is 0, which gives the same message as finding no running
    // copy.
    const int count = m_services.reloadHosts ? m_services.reloadHosts(m_services.installed) : 0;
    setMessage(count >= 1 ? "Reloaded the installed saver. xscreensaver will start the new build when it is "
                            "previewed or activated."
                          : "No copy of the saver was running. xscreensaver will load the installed build next "
                            "time.");
}

void ScreenSaverInstaller::openSystemSettings()
{
    // The hint below appears when there is no opener or when the opener reports failure.
    if (m_services.openSettings && m_services.openSettings())
        return;
    setMessage("Open xscreensaver's settings (xscreensaver-settings) and choose Velquin.");
}

void ScreenSaverInstaller::setState(ScreenSaverInstallationState state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged();
}

void ScreenSaverInstaller::setMessage(std::string message)
{
    // The same sentence twice in a row, such as a repeated refusal, emits no second signal.
    if (m_message == message)
        return;
    m_message = std::move(message);
    emit messageChanged();
}

} // namespace velquin
