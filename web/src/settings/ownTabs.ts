// The settings dialog's own tabs: mouse, keys and About.
import { createElement } from 'react';
import { AboutTab } from './AboutTab';
import { KeysTab } from './KeysTab';
import { MouseTab } from './MouseTab';
import { registerSettingsTab } from './settingsTabs';

registerSettingsTab({ key: 'mouse', label: 'เมาส์', place: 10, render: () => createElement(MouseTab) });
registerSettingsTab({ key: 'keys', label: 'ปุ่มลัด', place: 20, render: () => createElement(KeysTab) });
registerSettingsTab({
  key: 'about',
  label: 'เกี่ยวกับ',
  place: 60,
  render: ({ showTab }) => createElement(AboutTab, { onUpdates: () => showTab('update') }),
});

