/*
 * Shared material for the fixture tests: sample values, a capture bundle written to disk, and
 * helpers that turn an expected exception into a value a test can compare. The annotations and the
 * bundle are fixed apart from the two screen texts, so tests can build them again wherever they
 * need an expected value. The exception helpers record a test failure themselves when the wrong
 * thing happens, and the caller still gets a result to check.
 */
#pragma once

#include "HerdrClient/Capture/PaneCaptureBundle.h"
#include "HerdrClient/Capture/PaneCaptureError.h"
#include "HerdrClient/Capture/PaneCaptureWriter.h"
#include "HerdrClient/Capture/PaneFixtureAnnotations.h"
#include "HerdrClient/Protocol/JSONValue.h"
#include "HerdrClient/Support/Files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace velquin::fixtureTests {

using fileTests::folderContents;
using fileTests::permissionBits;
using fileTests::readPlainFile;
using fileTests::TemporaryFolder;
using fileTests::writePlainFile;

// Fills every optional field and puts slashes in several strings. The plans are listed with "deny"
// first, out of key order, so that encoding has something to sort. The format test holds the
// serialized form of these values as literal text.
inline PaneFixtureAnnotations sampleAnnotations()
{
    return PaneFixtureAnnotations{
        .name = "claude approval/bash",
        .interactionKind = "approval",
        .progress = "1/2",
        .title = "Run bash/sh?",
        .optionLabels = {"Yes", "No"},
        .optionDescriptions = {"run it", "skip"},
        .selectedChoicePreview = "Yes",
        .observedCursorIndex = 0,
        .observedCheckedIndexes = {0, 2},
        .responseMechanism = "keys",
        .expectedResponsePlans = {{"deny", {"key:2"}}, {"approve", {"key:1", "enter"}}},
        .manifestRule = "claude/approval",
        .notes = {"seen on 2.1"},
    };
}

// Builds a recording whose pane was blocked before and after, with the revision moving from 7 to 8
// in between. The timestamp is fixed, so equal texts go in with equal metadata inputs.
inline PaneCaptureBundle sampleBundle(std::string detection, std::string visible)
{
    PaneInfo before;
    before.paneID = "w1:3/x";
    before.terminalID = "term-1";
    before.workspaceID = "w1";
    before.tabID = "w1:3";
    before.agentStatus = AgentStatus::blocked;
    before.revision = 7;
    before.agent = "claude";
    // Copied after the fields above are set, so the two states differ in their revision alone.
    PaneInfo after = before;
    after.revision = 8;
    Snapshot snapshot;
    snapshot.version = "0.5.1";
    snapshot.protocol = 3;
    return PaneCaptureBundle::fromRecording(before, after, snapshot, "2026-12-14T17:00:00Z", std::move(detection),
                                            std::move(visible));
}

// A real bundle on disk, written by the capture writer.
inline std::filesystem::path writeBundle(const std::filesystem::path &parent, std::string detection,
                                         std::string visible)
{
    return PaneCaptureWriter().write(sampleBundle(std::move(detection), std::move(visible)), parent, false);
}

// Names starting with "." in a folder: leftovers of directory assembly.
inline std::vector<std::string> hiddenEntries(const std::filesystem::path &folder)
{
    // Looks at direct entries only, without descending. The order is whatever the directory
    // iterator gives, so compare sorted or test for emptiness.
    std::vector<std::string> hidden;
    for (const auto &entry : std::filesystem::directory_iterator(folder))
        if (entry.path().filename().string().starts_with("."))
            hidden.push_back(entry.path().filename().string());
    return hidden;
}

// The PaneCaptureError `body` throws; a test failure when it throws nothing or something else.
inline std::optional<PaneCaptureError> captureErrorOf(const std::function<void()> &body)
{
    // Handlers are tried in order, so the expected type is caught before the general one.
    // Something thrown that is not a std::exception passes through to the caller.
    try {
        body();
    } catch (const PaneCaptureError &error) {
        return error;
    } catch (const std::exception &error) {
        ADD_FAILURE() << "expected a PaneCaptureError, got: " << error.what();
        return std::nullopt;
    }
    // Reached when the body returned normally. The failure is recorded here without stopping the
    // test, so callers must check the optional before they dereference it.
    ADD_FAILURE() << "expected a PaneCaptureError, nothing was thrown";
    return std::nullopt;
}

// The errno of the filesystem_error `body` throws, or -1.
inline int fileErrorOf(const std::function<void()> &body)
{
    // filesystem_error is itself a std::exception, so its handler has to come first or the general
    // one would swallow it.
    try {
        body();
    } catch (const std::filesystem::filesystem_error &error) {
        return error.code().value();
    } catch (const std::exception &error) {
        ADD_FAILURE() << "expected a filesystem_error, got: " << error.what();
        return -1;
    }
    // The -1 returned here matches no errno constant, so a caller's comparison with ENOENT, for
    // example, fails as well.
    ADD_FAILURE() << "expected a filesystem_error, nothing was thrown";
    return -1;
}

// Rewrites "metadata.json" as compact JSON after `edit` changed its top-level object.
inline void editMetadata(const std::filesystem::path &fixture, const std::function<void(JSONValue::Object &)> &edit)
{
    // The top-level object is copied out before the edit, and the file must hold a JSON object.
    // Digests are not recomputed, so an edit leaves the stored ones as they were unless it changes
    // them itself.
    JSONValue::Object object = *JSONValue::parse(readPlainFile(fixture / "metadata.json")).objectValue();
    edit(object);
    writePlainFile(fixture / "metadata.json", JSONValue(std::move(object)).serialized());
}

} // namespace velquin::fixtureTests
