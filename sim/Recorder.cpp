/*
 * Stamps records from one counter shared by all kinds, so entries of different lists can be merged
 * in order, and filters accesses.
 */
#include "Recorder.h"

namespace sim {

RecordStamp Recorder::Stamp() {
  RecordStamp S;
  S.Seq = NextSeq_++;
  S.Boot = Boot_;
  S.Time = Clock_ != nullptr ? *Clock_ : 0;
  return S;
}

std::vector<AccessRecord> Recorder::AccessesTo(AccessKind Kind, uint64_t Address) const {
  std::vector<AccessRecord> Out;
  for (const auto &A : Accesses) {
    if (A.Kind == Kind && A.Address == Address) {
      Out.push_back(A);
    }
  }
  return Out;
}

}  // namespace sim
