// A FILES.BBS list as the BBS leaves it, changed by inserts and removals of names from the
// input: the indexed list of a batch must give the answers and the bytes of the plain list
// rules after every change.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstdint>
#include <string>

#include "check.h"
#include "filebase/list_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace olvex;
  FuzzedDataProvider in(data, size);
  const std::string before = in.ConsumeRandomLengthString(1 << 12);
  ListText plain = ParseList(before);
  IndexedList indexed(before, in.ConsumeIntegralInRange<size_t>(0, 3));
  fuzz::Check(indexed.Serialize() == SerializeList(plain));
  for (int step = 0; step < 200 && in.remaining_bytes() > 0; ++step) {
    const std::string name = in.ConsumeRandomLengthString(20);
    bool a, b;
    if (in.ConsumeBool()) {
      a = RemoveFromList(plain, name);
      b = indexed.Remove(name);
    } else {
      // The line may begin with the name, as the usual formats make it, or with anything.
      const std::string line = in.ConsumeBool() ? name + " " + in.ConsumeRandomLengthString(10)
                                                : in.ConsumeRandomLengthString(30);
      a = InsertIntoList(plain, name, line);
      b = indexed.Insert(name, line);
    }
    fuzz::Check(a == b);
    fuzz::Check(indexed.Serialize() == SerializeList(plain));
  }
  return 0;
}
