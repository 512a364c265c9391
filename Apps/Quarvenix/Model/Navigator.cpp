#include "Model/Navigator.h"

#include <QMetaMethod>

namespace qx::app {

bool Navigator::offersStanding() const {
  return isSignalConnected(QMetaMethod::fromSignal(&Navigator::standingToggleRequested));
}

bool Navigator::offersTokenCheck() const {
  return isSignalConnected(QMetaMethod::fromSignal(&Navigator::tokenCheckRequested));
}

bool Navigator::offersFilmRoom() const {
  return isSignalConnected(QMetaMethod::fromSignal(&Navigator::dayPlayRequested));
}

bool Navigator::offersSessionStrip() const {
  return isSignalConnected(QMetaMethod::fromSignal(&Navigator::sessionStripRequested));
}

}  // namespace qx::app
