#pragma once

#include <memory>

namespace tessera {

struct AppTranslatorResponse;

// Where translation replies reach the shared screen-text model.
class LanguageManager {
public:
    static LanguageManager& shared();

    // Hands the reply's translation map to BaseViewModel::shared(); the reply's
    // status and locale are not looked at.
    void updateTranslations(const AppTranslatorResponse& response);
};

} // namespace tessera
