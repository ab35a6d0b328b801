#pragma once

// A reference to the application delegate for code that has no other path to it.
// Any thread reads and sets it, under its lock.

#include <memory>

namespace tessera {

class TSSAppDelegate;

class TSSGlobalData {
public:
    static TSSGlobalData& sharedInstance();

    // The application delegate, set by it when launching has finished; none before.
    std::shared_ptr<TSSAppDelegate> appDelegate() const;
    void setAppDelegate(std::shared_ptr<TSSAppDelegate> appDelegate);

private:
    TSSGlobalData();
    ~TSSGlobalData();
    struct Impl;
    std::unique_ptr<Impl> d_;
};

} // namespace tessera
