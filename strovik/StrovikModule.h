#pragma once
// Module-wide pieces of the video component: its lock count and the dispatch
// tables of its three interfaces.
#include <comrt/Dispatch.h>
#include <comrt/Object.h>
#include <strovik/Strovik.h>

namespace strovik {

comrt::ModuleCount& ModuleLocks();

const comrt::DispTable<IVideoCapture>& VideoCaptureTable();
const comrt::DispTable<IVideoPlay>& VideoPlayTable();
const comrt::DispTable<IVideoNetwork>& VideoNetworkTable();

// QueryInterface of a dual-interface object: its interface, IDispatch and the
// dispatch description.
template <class I, class Derived>
class DualObject : public comrt::DispatchImpl<I, Derived> {
 public:
  static comrt::ModuleCount& Module() { return ModuleLocks(); }
  bool QueryOwn(REFIID riid, void** ppv) {
    if (riid == Derived::kIid) {
      *ppv = static_cast<I*>(this);
      return true;
    }
    return this->QueryDispatch(riid, ppv);
  }
};

}  // namespace strovik
