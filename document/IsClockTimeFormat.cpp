// Export formats that carry clock times.
#include "document/IsClockTimeFormat.h"

bool IsClockTimeFormat(int nFormatId) {
  static constexpr int kIds[] = {14, 28, 29, 30, 59, 60, 65, 68, 73, 75, 78, 81, 84, 89, 91, 96, 97, 105, 109, 110, 112};
  for (int id : kIds)
    if (id == nFormatId) return true;
  return false;
}
