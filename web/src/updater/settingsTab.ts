// The update tab of the settings dialog, marked while a newer version is known.
import { createElement } from 'react';
import { registerSettingsTab } from '../settings/settingsTabs';
import { updateInfoOf, useUpdateState } from './index';
import { UpdateTab } from './UpdateTab';

registerSettingsTab({
  key: 'update',
  label: 'อัปเดต',
  place: 40,
  render: () => createElement(UpdateTab),
  useMark() {
    const info = updateInfoOf(useUpdateState());
    return info ? { title: `มีเวอร์ชันใหม่ ${info.version}` } : null;
  },
});
