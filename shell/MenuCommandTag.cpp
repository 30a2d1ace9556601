#include "MenuCommandTag.h"

CommandScope commandScope(int tag)
{
    switch (tag) {
    case MenuAddRecord:
    case MenuUndo:
    case MenuRedo:
    case MenuExportRecord:
    case MenuDuplicateRecord:
    case MenuDeleteRecord:
    case MenuDeleteAllRecords:
    case MenuPrint:
    case MenuShowAsCard:
    case MenuShowAsTable:
    case MenuColumns:
    case MenuMailRecordsAsText:
    case MenuMailRecordsAsPDF:
    case MenuMailRecordsAsCSV:
    case MenuFind:
    case MenuSwitchSection:
    case MenuGroupsOfSelection:
    case MenuNewGroup:
    case MenuNewSmartGroup:
    case MenuShowCreatedModifiedDate:
    case MenuHideCreatedModifiedDate:
    case MenuCloseWindow:
        return CommandScope::Window;
    case MenuNewDatabase:
    case MenuDuplicateDatabase:
    case MenuExportAsCSV:
    case MenuExportDatabase:
    case MenuExportAsTemplate:
    case MenuNextDatabase:
    case MenuPreviousDatabase:
    case MenuImportFromDropbox:
    case MenuExportDatabaseToDropbox:
    case MenuExportCSVToDropbox:
    case MenuExportTemplateToDropbox:
    case MenuBackUpToDropbox:
    case MenuRestoreFromDropbox:
    case MenuTemplates:
    case MenuDeleteDatabase:
    case MenuMailDatabaseAsCSV:
    case MenuMailDatabase:
    case MenuMailDatabaseAsTemplate:
    case MenuBackUpToICloud:
        return CommandScope::Library;
    case MenuSyncWithDevice:
    case MenuBackUpToMac:
    case MenuRestoreFromMac:
    case MenuBackUpDevice:
    case MenuRestoreDevice:
    case MenuSyncWithICloud:
    case MenuRestoreFromICloud:
    case MenuDeleteICloudBackups:
    case MenuDeleteMacBackups:
        return CommandScope::DeviceSync;
    default:
        return CommandScope::Application;
    }
}
