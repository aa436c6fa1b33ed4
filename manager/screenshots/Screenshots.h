#pragma once
// Scenes of the screenshot program: each file of this folder registers the
// windows it renders, filled with realistic data, and saves them as PNG files.
//
//   const bool registered = RegisterScene("MsgClassSelect", [](const std::string& AFolder) {
//       TfmMsgClassSelect dialog;
//       SaveWindowImage(dialog, AFolder, "MsgClassSelect");
//   });

#include <functional>
#include <string>

class QPixmap;
class QWidget;

using TSceneProc = std::function<void(const std::string& AFolder)>;

// Adds a scene; scenes run in the order of their names.
bool RegisterScene(const std::string& AName, TSceneProc AProc);

// Shows the window offscreen, lets it lay out and paint, and writes
// <AFolder>/<AName>.png.
void SaveWindowImage(QWidget& AWindow, const std::string& AFolder, const std::string& AName);

// Writes <AFolder>/<AName>.png from an image a scene put together.
void SaveImage(const QPixmap& AImage, const std::string& AFolder, const std::string& AName);
