// The imaging engine in Chromium, on the built imaging test page.
import { imagingPageForFile } from './chromium';
import { imagingSuite } from '../imaging/imagingSuite';

const page = imagingPageForFile();

imagingSuite(() => page);
