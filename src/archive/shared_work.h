#pragma once
// A change that a layer above the archives makes to several archives and files at once (a mod's
// install) is one transaction that that layer finishes or undoes as a whole. While it is pending, a
// marker stands beside each archive it changes; an open of such an archive must not settle the
// archive's own work files alone, so it hands the marker to the settler that layer registered, and
// without one refuses the archive. The archive layer knows nothing of what the transaction is.
#include <functional>
#include <string>

namespace dunvik {

// The marker beside the archive whose data file is `imgPath` (".gta3.img.dunvik-shared").
std::string SharedWorkMarker(const std::string& imgPath);

// Finishes or undoes the transaction that left the marker beside `imgPath`, and removes the marker;
// returns what the user must be told of it (French), and throws what the open must report when it
// cannot.
using SharedWorkSettler = std::function<std::string(const std::string& imgPath)>;
void SetSharedWorkSettler(SharedWorkSettler settler);

// Hands a pending transaction of the archive to the settler, unless the settler itself is at work
// (its own opens settle each archive's work files as usual). Called first by the open; the
// settler's text, empty when there was nothing to settle.
std::string SettleSharedWork(const std::string& imgPath);

// While alive, this thread's opens do not hand over: the transaction's own work is at hand.
class SharedWorkInHand {
public:
    SharedWorkInHand();
    ~SharedWorkInHand();
    SharedWorkInHand(const SharedWorkInHand&) = delete;
    SharedWorkInHand& operator=(const SharedWorkInHand&) = delete;

private:
    bool previous_;
};

}  // namespace dunvik
