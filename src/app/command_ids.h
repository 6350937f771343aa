#pragma once
// Command ids of the menus and toolbars. Each QAction carries its id as its objectName, so
// tests and people find every command by the number the whole system uses.

namespace app {

enum CommandId : int {
    kCmdSphere = 130,
    kCmdRender = 131,
    kCmdMaterialEditor = 133,
    kCmdQuickRender = 134,
    kCmdObjectTree = 136,
    kCmdSceneSettings = 142,
    kCmdTranslation = 144,
    kCmdRotation = 145,
    kCmdScale = 146,
    kCmdTorus = 150,
    kCmdCone = 151,
    kCmdCylinder = 152,
    kCmdBox = 153,
    kCmdPointLight = 158,
    kCmdDelete = 171,
    kCmdTargetCamera = 172,
    kCmdImport3ds = 173,
    kCmdSpotLight = 175,
    kCmdAlignView = 181,
    kCmdImportIfs = 182,
    kCmdImportMesh = 183,
    kCmdImportMaterials = 184,
    kCmdExportMaterials = 185,
    kCmdExpandAll = 2019,
    kCmdFrameSelected = 2030,
    kCmdFrameAll = 2031,
    kCmdFrameSelectedAllPanes = 2032,
    kCmdFrameAllAllPanes = 2033,
    kCmdCollapseAll = 2020,
    kCmdFileNew = 57600,
    kCmdFileOpen = 57601,
    kCmdFileSave = 57603,
    kCmdFileSaveAs = 57604,
    kCmdRecentFile = 57616,
    kCmdAbout = 57664,
    kCmdExit = 57665,
    kCmdUndo = 57643,
    kCmdRedo = 57644,
    kCmdViewToolbar = 59392,
    kCmdViewStatusBar = 59393,
};

// Control ids of the frame's own windows.
inline constexpr int kOptionsBarId = 2454;
inline constexpr int kRollupId = 1100;

}  // namespace app
