#include "map_merge.h"

#include "merge_error.h"

// Filled by the map merge.
void TMapMerge::OptimizeMap(const QStringList&) {}

QList<TMapViewEntry> TMapMerge::LoadMap() {
    return {};
}

void TMapMerge::btnMergeClick(const QList<TMapViewEntry>&, const TMapViewChoice&) {
    throw EMergeError(QStringLiteral("Склейка карт ещё не реализована"));
}

QList<TMapViewEntry> TMapMerge::OpenMainMap(const QString&) {
    throw EMergeError(QStringLiteral("Ошибка загрузки карты"));
}

void TMapMerge::CheckSecondMap(const QString&) {
    throw EMergeError(QStringLiteral("Ошибка загрузки карты"));
}
