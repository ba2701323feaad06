// Whether this machine can encode H.264 video. The check runs once at start.
// WebKitGTK aborts its web process at the first encoder question unless a
// media element was asked about the codec first (its GStreamer core is not
// set up until then), so that question always comes first.

import { isMac, isWindows } from '../shell/platform';
import { encoderCodec } from './settings';

let supported = isMac && typeof VideoEncoder !== 'undefined';
let probe: Promise<boolean> | undefined;

export const videoSupported = () => supported;

export function noVideoMessage(): string {
  if (isMac) return 'บันทึกวิดีโอต้องใช้ macOS 13.3 ขึ้นไป';
  if (isWindows) {
    return 'เครื่องนี้บันทึกวิดีโอ MP4 ไม่ได้: Windows ไม่มีตัวเข้ารหัสวิดีโอ H.264 (เช่น Windows รุ่น N ที่ยังไม่ได้ติดตั้ง Media Feature Pack)';
  }
  return 'เครื่องนี้บันทึกวิดีโอ MP4 ไม่ได้: ไม่มีตัวเข้ารหัสวิดีโอ H.264 ของ GStreamer (ติดตั้ง gstreamer1.0-plugins-bad และ gstreamer1.0-plugins-ugly หรือ libopenh264-7)';
}

async function ask(): Promise<boolean> {
  if (typeof VideoEncoder === 'undefined') return false;
  if (isMac) return true;
  try {
    document.createElement('video').canPlayType(`video/mp4; codecs="${encoderCodec}"`);
    const answer = await VideoEncoder.isConfigSupported({ codec: encoderCodec, width: 1920, height: 1080, framerate: 30 });
    return answer.supported === true;
  } catch {
    return false;
  }
}

/** The support check (once per page load); its answer also becomes `videoSupported`. */
export function probeVideoSupport(): Promise<boolean> {
  probe ??= ask().then((answer) => {
    supported = answer;
    return answer;
  });
  return probe;
}
