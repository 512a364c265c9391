// Deleting the kept looks of the pre-trade check.
#include <algorithm>

#include "Model/AppModel.h"

namespace qx::app {

void PositionsModel::deleteLooks(std::function<void()> done) {
  Task<bool>::start(
      [book = lookBook](std::stop_token) {
        if (book) book->deleteAll();
        return true;
      },
      whileAlive([this, done = std::move(done)](Task<bool>::Outcome) {
        // Without a review the listing keeps its list; the book is empty either way.
        if (!showsSample()) lookList = std::vector<Look>{};
        refreshLooks();
        if (done) done();
      }));
}

}  // namespace qx::app
