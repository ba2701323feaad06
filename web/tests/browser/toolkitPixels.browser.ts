// Files written by other toolkits, decoded in Chromium on the built imaging test page.
import { imagingPageForFile } from './chromium';
import { toolkitSuite } from '../imaging/toolkitSuite';

const page = imagingPageForFile();

toolkitSuite(() => page);
