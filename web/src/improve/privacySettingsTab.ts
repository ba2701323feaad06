// The privacy tab of the settings dialog.
import { createElement } from 'react';
import { registerSettingsTab } from '../settings/settingsTabs';
import { PrivacyTab } from './PrivacyTab';

registerSettingsTab({
  key: 'privacy',
  label: 'ความเป็นส่วนตัว',
  place: 50,
  render: ({ onFeedback, onPrivacy }) => createElement(PrivacyTab, { onFeedback, onPrivacy }),
});
