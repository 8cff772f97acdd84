#pragma once

#include <QString>

// Loads a settings file with the typed loader its name calls for ("opcclient.conf",
// "hwlayer.conf", "virm2m.conf", "iprslayer.conf", "map.conf"); throws EMergeError naming
// the file when it does not load. Other names are not checked.
void CheckSettingsFileLoads(const QString& fileName);

// Judges a settings file as its loader would (well-formed XML, the root its name calls for) in
// one streamed pass, without building a tree. Throws EMergeError naming the file. Other names
// are not checked.
void CheckSettingsFileIsXml(const QString& fileName);
