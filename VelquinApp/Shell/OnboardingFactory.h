#pragma once

#include "HerdrClient/Protocol/SocketPath.h"

#include <memory>

namespace velquin {

class AgentHotKeys;
class ClipboardWriting;
class LoginItemControlling;
class NotificationAuthorizing;
class OnboardingModel;
class PiExtensionInstalling;
class Settings;
class URLOpening;
class VadozViewModel;

// The application's objects the onboarding model works with. Each outlives the model, except the
// shared ones, which it shares.
struct OnboardingParts {
    Settings *settings = nullptr;
    VadozViewModel *viewModel = nullptr;
    // None when the shipped extension file could not be read.
    std::shared_ptr<PiExtensionInstalling> installer;
    NotificationAuthorizing *notifications = nullptr;
    // The autostart entry behind the launch-at-login preference.
    std::shared_ptr<LoginItemControlling> loginItem;
    AgentHotKeys *hotkeys = nullptr;
    std::shared_ptr<URLOpening> urlOpener;
    std::shared_ptr<ClipboardWriting> clipboard;
    SocketPath::Environment environment = SocketPath::processEnvironment();
};

// The onboarding model over the application's real services: herdr's setup probe and integration
// list through the herdr found in `environment`, real child processes, the installer, the
// notification service, the login item, the URL opener and the clipboard. Its local facts are read
// once before it is returned.
std::unique_ptr<OnboardingModel> makeOnboardingModel(OnboardingParts parts);

} // namespace velquin
