// The module's entry, as Qt's plugin loader finds it (roommodule.cpp).
#pragma once

#include "live/liveroom.h"

#include <QObject>

namespace live {

class ModuleFactory : public QObject, public RoomFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KELVORAN_ROOM_FACTORY_IID)
    Q_INTERFACES(live::RoomFactory)

public:
    std::unique_ptr<LiveRoom> NewRoom(board::Document& document) override;
};

} // namespace live
