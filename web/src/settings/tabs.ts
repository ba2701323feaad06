// Every module's settings tab: importing this registers them all.
import './ownTabs';
import '../updater/settingsTab';
import '../improve/privacySettingsTab';
import '../pacs/pacsSettingsTab';
