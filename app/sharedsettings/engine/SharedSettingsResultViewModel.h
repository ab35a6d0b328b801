#pragma once

// The result screen's view model: the window's request model, whose active
// session holds the customer's result.

#include "app/sharedsettings/data/TSBaseViewModel.h"

namespace tessera {

class SharedSettingsResultViewModel : public TSBaseViewModel {
public:
    void configureSessionRequest(std::shared_ptr<TSBaseShareModel> request) { setSessionRequest(std::move(request)); }
};

} // namespace tessera
