// The PACS tab of the settings dialog.
import { createElement } from 'react';
import { registerSettingsTab } from '../settings/settingsTabs';
import { PacsTab } from './PacsTab';

registerSettingsTab({ key: 'pacs', label: 'PACS', place: 30, render: () => createElement(PacsTab) });
