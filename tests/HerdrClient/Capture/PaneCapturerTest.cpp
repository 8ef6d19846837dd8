#include "HerdrClient/Capture/PaneCapturer.h"

#include "HerdrClient/Capture/PaneCaptureError.h"
#include "HerdrClient/Capture/PaneCaptureWriter.h"
#include "HerdrClient/Protocol/HerdrClient.h"
#include "HerdrClient/Protocol/HerdrError.h"
#include "HerdrClient/Protocol/SHA256Digest.h"
#include "support/AwaitTask.h"
#include "support/HerdrStandIn.h"
#include "support/ScriptedRequestSender.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include <functional>

using namespace velquin;
using test::awaitTask;
using test::ScriptedRequestSender;
namespace fs = std::filesystem;

namespace {

PaneInfo pane(std::string id, AgentStatus status, std::uint64_t revision, std::string terminal = "term-1")
{
    PaneInfo info;
    info.paneID = std::move(id);
    info.terminalID = std::move(terminal);
    info.workspaceID = "w1";
    info.tabID = "w1:1";
    info.agentStatus = status;
    info.revision = revision;
    info.agent = "claude";
    return info;
}

// Builds the reply through Snapshot's own encoder. Passing nullopt for version or protocol
// imitates a snapshot that does not carry them.
JSONValue snapshotJSON(std::vector<PaneInfo> panes, std::optional<std::string> version = "0.7.4",
                       std::optional<std::int64_t> protocol = 16)
{
    Snapshot snapshot;
    snapshot.version = std::move(version);
    snapshot.protocol = protocol;
    snapshot.panes = std::move(panes);
    return snapshot.encode();
}

// The reply form with the snapshot under its own key. The capturer accepts this one and the bare
// object, so the tests use both.
JSONValue wrapped(JSONValue snapshot) { return JSONValue::object({{"snapshot", std::move(snapshot)}}); }

// The text sits two levels down, at read.text, and the capturer has to find it there.
JSONValue readReply(std::string text)
{
    return JSONValue::object({{"read", JSONValue::object({{"text", std::move(text)}})}});
}

// Answers both snapshots and both reads of one capture of "p1".
void scriptCapture(ScriptedRequestSender &sender, JSONValue first, JSONValue second)
{
    // Answers are handed out in the order they were added, so the first one describes the pane
    // before the reads and the second one after them.
    sender.answer("session.snapshot", std::move(first));
    sender.answer("session.snapshot", std::move(second));
    // Chooses the reply by the requested source and not by arrival, so the texts cannot be swapped
    // by the order of the reads. It expects a string "source" in the parameters.
    sender.setHandler("pane.read", [](const JSONValue &params) {
        return readReply(*params.member("source")->stringValue() == "detection" ? "Allow edit? (y/n)"
                                                                                : "\x1b[1mAllow\x1b[0m edit?");
    });
}

// Returns the error so that a test can compare it whole. An exception of another type is not
// caught here and fails the calling test.
PaneCaptureError captureError(std::shared_ptr<ScriptedRequestSender> sender, std::string paneID = "p1")
{
    try {
        awaitTask(PaneCapturer(sender).capture(std::move(paneID), "t"));
    } catch (const PaneCaptureError &error) {
        return error;
    }
    ADD_FAILURE() << "no PaneCaptureError";
    // Needed for a return value after the failure has been noted; it differs from the errors the
    // table expects.
    return PaneCaptureError::invalidBundle("none");
}

// Computes the digest with a separate program, so a mistake in SHA256Digest that the writer and
// the loader share would still be noticed.
std::string sha256sumOfFile(const fs::path &path)
{
    QProcess process;
    process.setProgram(QStringLiteral("sha256sum"));
    process.setArguments(QStringList{QStringLiteral("-b"), QString::fromStdString(path.string())});
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(QIODevice::ReadOnly);
    // Covers a program that did not start, took longer than 30 seconds, crashed or reported an
    // error. The text returned then cannot equal a digest, so the comparison in the test fails and
    // shows the reason.
    if (!process.waitForFinished(30'000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return "sha256sum failed: " + process.errorString().toStdString();
    // The output begins with the 64 hexadecimal digits, followed by the file name, which is cut
    // off.
    return process.readAllStandardOutput().left(64).toStdString();
}

} // namespace

TEST(PaneCapturerTest, SendsTwoSnapshotsAroundADetectionAndAnANSIVisibleRead)
{
    auto sender = std::make_shared<ScriptedRequestSender>();
    // The second snapshot reports version "9.9.9" and protocol 99, so a bundle that took these
    // values from the wrong snapshot would differ from the expected one.
    scriptCapture(*sender, wrapped(snapshotJSON({pane("p1", AgentStatus::blocked, 7)})),
                  wrapped(snapshotJSON({pane("p1", AgentStatus::blocked, 7)}, "9.9.9", 99)));

    const PaneCaptureBundle bundle = awaitTask(PaneCapturer(sender).capture("p1", "2026-12-14T17:00:00Z"));

    // The snapshots have to enclose the reads. Otherwise equal revisions would say nothing about
    // the time in which the text was taken.
    EXPECT_EQ(sender->methods(),
              (std::vector<std::string>{"session.snapshot", "pane.read", "pane.read", "session.snapshot"}));
    const auto &requests = sender->requests();
    EXPECT_EQ(requests[0].params, JSONValue(JSONValue::Object{}));
    EXPECT_EQ(requests[1].params, JSONValue::object({{"pane_id", "p1"}, {"source", "detection"}}));
    // The visible read asks for ANSI output and turns stripping off, since its escape sequences
    // are part of what is recorded. The detection read above sends neither parameter.
    EXPECT_EQ(requests[2].params,
              JSONValue::object({{"pane_id", "p1"}, {"source", "visible"}, {"format", "ansi"}, {"strip_ansi", false}}));
    for (const auto &request : requests)
        EXPECT_EQ(request.id, "1");

    // The expected snapshot is made with the default version and protocol, the ones of the first
    // reply. Its empty pane list does not matter because the pane states are passed in directly.
    const PaneCaptureBundle expected =
        PaneCaptureBundle::fromRecording(pane("p1", AgentStatus::blocked, 7), pane("p1", AgentStatus::blocked, 7),
                                         JSONValue(snapshotJSON({})).decode<Snapshot>(), "2026-12-14T17:00:00Z",
                                         "Allow edit? (y/n)", "\x1b[1mAllow\x1b[0m edit?");
    EXPECT_EQ(bundle, expected); // herdr version and protocol from the first snapshot
    // Two escape sequences of 4 bytes, 5 letters and the 6 bytes of " edit?" add up to 19.
    EXPECT_EQ(bundle.metadata.visibleANSIByteCount, 19);
    EXPECT_TRUE(bundle.metadata.hasConsistentRevision());
}

TEST(PaneCapturerTest, TakesBareSnapshotsFirstEntriesAndBothRevisions)
{
    auto sender = std::make_shared<ScriptedRequestSender>();
    // The pane is not the first entry and appears twice. The lookup must skip "p0" and stop at the
    // first "p1", so revision 4 and terminal "first" are expected and not 40 and "second".
    scriptCapture(*sender,
                  snapshotJSON({pane("p0", AgentStatus::idle, 1), pane("p1", AgentStatus::working, 4, "first"),
                                pane("p1", AgentStatus::done, 40, "second")}),
                  snapshotJSON({pane("p1", AgentStatus::blocked, 5, "later")}, std::nullopt, std::nullopt));

    const PaneCaptureMetadata metadata = awaitTask(PaneCapturer(sender).capture("p1", "t")).metadata;

    EXPECT_EQ(metadata.terminalID, "first");
    EXPECT_EQ(metadata.agentStatusBefore, AgentStatus::working);
    EXPECT_EQ(metadata.paneRevisionBefore, 4u);
    // Only status and revision are taken from the later snapshot. Its terminal "later" and its
    // missing version leave the metadata unchanged.
    EXPECT_EQ(metadata.agentStatusAfter, AgentStatus::blocked);
    EXPECT_EQ(metadata.paneRevisionAfter, 5u);
    EXPECT_FALSE(metadata.hasConsistentRevision());
    EXPECT_EQ(metadata.herdrVersion, "0.7.4");
    EXPECT_EQ(metadata.herdrProtocol, 16);
}

TEST(PaneCapturerTest, FailsWithoutAPartialBundle)
{
    struct Case {
        const char *name;
        std::function<void(ScriptedRequestSender &)> script;
        PaneCaptureError expected;
    };
    // These two replies are shared by the table, and swapping their order decides whether the pane
    // is missing before or after the reads.
    const JSONValue withP1 = wrapped(snapshotJSON({pane("p1", AgentStatus::blocked, 1)}));
    const JSONValue withoutP1 = wrapped(snapshotJSON({pane("p2", AgentStatus::blocked, 1)}));
    const std::vector<Case> cases{
        {"not in the first snapshot", [&](ScriptedRequestSender &s) { scriptCapture(s, withoutP1, withP1); },
         PaneCaptureError::paneNotFound("p1")},
        {"closed before the second snapshot", [&](ScriptedRequestSender &s) { scriptCapture(s, withP1, withoutP1); },
         PaneCaptureError::paneNotFound("p1")},
        {"detection read without text",
         [&](ScriptedRequestSender &s) {
             // Comes first because it installs its own handler for pane.read, which the next call
             // then replaces.
             scriptCapture(s, withP1, withP1);
             s.setHandler("pane.read", [](const JSONValue &params) {
                 // The other read gets a good answer, so the error must name the source that
                 // actually failed.
                 if (*params.member("source")->stringValue() == "detection")
                     return JSONValue::object({{"read", JSONValue::object({{"source", "detection"}})}});
                 return readReply("fine");
             });
         },
         PaneCaptureError::unreadablePane("p1", ReadSource::detection)},
        {"visible read not an object",
         [&](ScriptedRequestSender &s) {
             scriptCapture(s, withP1, withP1);
             s.setHandler("pane.read", [](const JSONValue &params) {
                 // The array holds a perfectly good reply, so this checks that the capturer does
                 // not look inside a list.
                 if (*params.member("source")->stringValue() == "visible")
                     return JSONValue::array({readReply("x")});
                 return readReply("fine");
             });
         },
         PaneCaptureError::unreadablePane("p1", ReadSource::visible)},
        {"visible reply without read",
         [&](ScriptedRequestSender &s) {
             scriptCapture(s, withP1, withP1);
             s.setHandler("pane.read", [](const JSONValue &params) {
                 // A text is present but not under "read", and it must not be accepted from there.
                 if (*params.member("source")->stringValue() == "visible")
                     return JSONValue::object({{"text", "at the wrong level"}});
                 return readReply("fine");
             });
         },
         PaneCaptureError::unreadablePane("p1", ReadSource::visible)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto sender = std::make_shared<ScriptedRequestSender>();
        c.script(*sender);
        EXPECT_EQ(captureError(sender), c.expected);
    }

    // Repeats the first row with a sender that stays within reach, because the requests it
    // received are what is checked here.
    auto sender = std::make_shared<ScriptedRequestSender>();
    scriptCapture(*sender, withoutP1, withP1);
    captureError(sender);
    EXPECT_TRUE(sender->requests("pane.read").empty()); // nothing read for a pane that is not there
}

TEST(PaneCapturerTest, PassesRequestAndDecodingErrorsOnUnchanged)
{
    const JSONValue withP1 = wrapped(snapshotJSON({pane("p1", AgentStatus::blocked, 1)}));
    {
        auto sender = std::make_shared<ScriptedRequestSender>();
        sender->fail("session.snapshot", HerdrError::api("boom", "snapshot failed"));
        // The inner block compares the content of the error and throws it on, so the outer check
        // can still confirm its type and that something was thrown at all.
        EXPECT_THROW(
            {
                try {
                    awaitTask(PaneCapturer(sender).capture("p1", "t"));
                } catch (const HerdrError &error) {
                    EXPECT_EQ(error, HerdrError::api("boom", "snapshot failed"));
                    throw;
                }
            },
            HerdrError);
    }
    {
        auto sender = std::make_shared<ScriptedRequestSender>();
        scriptCapture(*sender, withP1, withP1);
        // Scripted after the handler from scriptCapture() and meant to win over it, so a read is
        // refused although good text is available. The "pane_not_found" code stays a HerdrError
        // and is not turned into PaneCaptureError::paneNotFound.
        sender->fail("pane.read", HerdrError::api("pane_not_found", "gone"));
        EXPECT_THROW(awaitTask(PaneCapturer(sender).capture("p1", "t")), HerdrError);
    }
    {
        auto sender = std::make_shared<ScriptedRequestSender>();
        // The reply is an object, but its pane list is a string. The decoder's JSONError must
        // reach the caller as it is.
        sender->answer("session.snapshot", JSONValue::object({{"panes", "not a list"}}));
        EXPECT_THROW(awaitTask(PaneCapturer(sender).capture("p1", "t")), JSONError);
    }
}

TEST(PaneCapturerTest, BothReadsAreInFlightBeforeEitherIsAnswered)
{
    auto sender = std::make_shared<ScriptedRequestSender>();
    const JSONValue withP1 = wrapped(snapshotJSON({pane("p1", AgentStatus::blocked, 1)}));
    scriptCapture(*sender, withP1, withP1);
    // Gates are taken in the order of the requests, so the first holds the detection read and the
    // second the visible one.
    const auto detectionGate = sender->holdNext("pane.read");
    const auto visibleGate = sender->holdNext("pane.read");

    // The capturer is a temporary and is gone after this statement, so the task has to go on
    // without it. No events are processed before the next check either, so the call itself must
    // get as far as sending both reads.
    Task<PaneCaptureBundle> task = PaneCapturer(sender).capture("p1", "t");

    // If the second read waited for the first reply, there would be one request here, because both
    // replies are still held.
    EXPECT_EQ(sender->requests("pane.read").size(), 2u);
    EXPECT_FALSE(task.isReady());
    // Opened in reverse order, so the detection text must end up in its own field even when its
    // reply arrives last.
    visibleGate->open();
    detectionGate->open();
    EXPECT_EQ(awaitTask(std::move(task)).detectionText, "Allow edit? (y/n)");
}

TEST(PaneCapturerTest, AFailedDetectionReadWaitsForTheVisibleReadBeforeFailing)
{
    auto sender = std::make_shared<ScriptedRequestSender>();
    const JSONValue withP1 = wrapped(snapshotJSON({pane("p1", AgentStatus::blocked, 1)}));
    sender->answer("session.snapshot", withP1);
    // Intended for the first pane.read, the detection one, while the handler below supplies the
    // visible text. The message "detection" identifies this error at the end.
    sender->fail("pane.read", HerdrError::api("read_failed", "detection"));
    sender->setHandler("pane.read", [](const JSONValue &) { return readReply("visible"); });
    const auto detectionGate = sender->holdNext("pane.read");
    const auto visibleGate = sender->holdNext("pane.read");

    Task<PaneCaptureBundle> task = PaneCapturer(sender).capture("p1", "t");
    detectionGate->open();
    // Lets the released failure reach the task. Without this step the task would be unfinished
    // merely because nothing had been delivered yet.
    test::processPendingEvents();

    // The failure is known by now, but the other read is still running and has to be waited for.
    EXPECT_FALSE(task.isReady());
    visibleGate->open();
    try {
        awaitTask(std::move(task));
        FAIL() << "captured";
    } catch (const HerdrError &error) {
        EXPECT_EQ(error, HerdrError::api("read_failed", "detection"));
    }
    // A failed read ends the capture before the second snapshot is requested, which is also why
    // only one answer was scripted.
    EXPECT_EQ(sender->requests("session.snapshot").size(), 1u);
}

TEST(PaneCapturerTest, RecordsALivePaneThatWritesAndLoadsBackWithVerifiedDigests)
{
    test::HerdrStandIn standIn;
    standIn.setSnapshot(snapshotJSON({pane("w1:3/p", AgentStatus::blocked, 12)}));
    // Contains a character of three bytes, so counting characters instead of bytes would give a
    // different number further down.
    const std::string detection = "Do you want to make this edit?\n\u276f 1. Yes\n  2. No\n";
    // Mixes escape sequences with a carriage return and line feed. These bytes have to pass
    // unchanged through the socket, the bundle and the file.
    const std::string visible = "\x1b[1;33mDo you want\x1b[0m to make this edit?\r\n\x1b[7m\u276f 1. Yes\x1b[0m";
    standIn.setPaneText("w1:3/p", "detection", detection);
    standIn.setPaneText("w1:3/p", "visible", visible, "ansi");
    auto client = std::make_shared<HerdrClient>(HerdrEndpoint::unixSocket(standIn.socketPath()), 10.0);

    const PaneCaptureBundle bundle = awaitTask(PaneCapturer(client).capture("w1:3/p", "2026-12-14T17:00:00Z"));

    EXPECT_EQ(bundle.detectionText, detection);
    EXPECT_EQ(bundle.visibleANSIText, visible);
    EXPECT_EQ(bundle.metadata.herdrVersion, "0.7.4");
    EXPECT_EQ(bundle.metadata.paneRevisionBefore, 12u);
    const auto reads = standIn.receivedRequests("pane.read");
    // A fatal check, so the test stops here if the number of reads is wrong.
    ASSERT_EQ(reads.size(), 2u);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const fs::path written = PaneCaptureWriter().write(bundle, fs::path(dir.path().toStdString()) / "caps", false);
    EXPECT_EQ(written.filename(), "w1_3_p.capture");

    const PaneCaptureBundle loaded = PaneCaptureBundle::load(written);
    EXPECT_EQ(loaded, bundle);
    // The expected counts come from the strings given to the server, not from the bundle, so a
    // loss anywhere along the way would show.
    EXPECT_EQ(loaded.metadata.detectionByteCount, static_cast<std::int64_t>(detection.size()));
    EXPECT_EQ(loaded.metadata.visibleANSIByteCount, static_cast<std::int64_t>(visible.size()));
    // The program reads the files from disk, which ties the stored digests to the written bytes
    // and not just to the text in memory.
    EXPECT_EQ(sha256sumOfFile(written / "visible.ansi"), loaded.metadata.visibleANSISHA256);
    EXPECT_EQ(sha256sumOfFile(written / "detection.txt"), loaded.metadata.detectionSHA256);
}
