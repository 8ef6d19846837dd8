#pragma once

#include "HerdrClient/Support/VelquinError.h"

#include <string>

namespace velquin {

// A failure of the OpenCode native path. No user-facing sentence: what() is the plain form,
// e.g. `rejectedStatus(500)` or `descriptorMissing(paneID: "p1")`, which is also the text to show.
class OpenCodeNativeProviderError : public VelquinError {
public:
    enum class Kind {
        descriptorMissing,   // no descriptor for the pane, or no request id to answer (paneID)
        noPendingPermission, // the server lists no pending request of the pane's session (paneID)
        rejectedStatus,      // an HTTP status outside 200...299, a redirect included (status)
        invalidResponse,     // no HTTP answer, or a body over the size limit
    };

    static OpenCodeNativeProviderError descriptorMissing(std::string paneID);
    static OpenCodeNativeProviderError noPendingPermission(std::string paneID);
    static OpenCodeNativeProviderError rejectedStatus(int status);
    static OpenCodeNativeProviderError invalidResponse();

    friend bool operator==(const OpenCodeNativeProviderError &lhs, const OpenCodeNativeProviderError &rhs)
    {
        return lhs.kind == rhs.kind && lhs.paneID == rhs.paneID && lhs.status == rhs.status;
    }

    Kind kind;
    std::string paneID; // descriptorMissing, noPendingPermission
    int status = 0;     // rejectedStatus

    // A sentence for every case, for wherever the failure reaches a person.
    std::string userMessage() const override;

private:
    OpenCodeNativeProviderError(Kind kind, std::string description);
};

} // namespace velquin
