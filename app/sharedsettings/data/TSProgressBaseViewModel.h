#pragma once

// The base of the share flows' progress view models: a share-flow view model
// with nothing of its own, so that what serves a progress screen can be told
// from the other screens' models.

#include "app/sharedsettings/data/TSBaseViewModel.h"

namespace tessera {

class TSProgressBaseViewModel : public TSBaseViewModel {
public:
    using TSBaseViewModel::TSBaseViewModel;
};

} // namespace tessera
