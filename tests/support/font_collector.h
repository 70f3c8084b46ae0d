// FontCollector is a font scan consumer for tests: it keeps every
// identifier the scan hands over, in order, and asks the scan to stop once
// it holds `limit` of them.
#ifndef VELOR_TESTS_SUPPORT_FONT_COLLECTOR_H_
#define VELOR_TESTS_SUPPORT_FONT_COLLECTOR_H_

#include <cstddef>
#include <cstdint>
#include <vector>

#include "docscan/font_scan.h"

namespace velor::testing {

class FontCollector final : public FontIdConsumer {
 public:
  explicit FontCollector(std::size_t limit = SIZE_MAX) : limit_(limit) {}
  bool Take(std::uint16_t fontId) override {
    ids.push_back(fontId);
    return ids.size() < limit_;
  }
  std::vector<std::uint16_t> ids;

 private:
  std::size_t limit_;
};

}  // namespace velor::testing

#endif  // VELOR_TESTS_SUPPORT_FONT_COLLECTOR_H_
