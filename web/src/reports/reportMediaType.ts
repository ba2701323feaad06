// Which transfer syntaxes carry video, and whether this machine plays them.

const videoSyntax = /^1\.2\.840\.10008\.1\.2\.4\.(\d+)(\.1)?$/;

let hevcAnswer: boolean | undefined;

function isMacPlatform(): boolean {
  return typeof navigator !== 'undefined' && /mac/i.test(navigator.platform ?? '');
}

/** Whether the web view plays HEVC in MP4; asked once per page load. */
function hevcPlayable(): boolean {
  if (hevcAnswer === undefined) {
    try {
      const video = typeof document !== 'undefined' ? document.createElement('video') : undefined;
      hevcAnswer = video ? video.canPlayType('video/mp4; codecs="hvc1.1.6.L93.B0"') !== '' : false;
    } catch {
      hevcAnswer = false;
    }
  }
  return hevcAnswer;
}

/**
 * The media type of a video transfer syntax: "video/mp4", or "" for a video
 * this machine cannot play; undefined for a syntax that is not video. The
 * fragmentable variants (….100.1 to ….106.1) count as their base syntaxes.
 */
export function reportMediaType(transferSyntax: string): string | undefined {
  const match = videoSyntax.exec(transferSyntax ?? '');
  if (!match) return undefined;
  const n = Number(match[1]);
  if (match[2] && !(n >= 100 && n <= 106)) return undefined;
  if ((n === 107 || n === 108) && !isMacPlatform() && !hevcPlayable()) return '';
  if (n >= 102 && n <= 108) return 'video/mp4';
  if (n === 100 || n === 101) return '';
  return undefined;
}

export function isVideoSyntax(transferSyntax: string): boolean {
  return reportMediaType(transferSyntax) !== undefined;
}
