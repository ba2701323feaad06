// The summary image ("ภาพสรุป"): the viewport's picture with its measurements
// beside a panel with the result, the program's banner and disclaimers,
// 1024 rows high, written as a secondary capture of the source image.

import type { Types } from '@cornerstonejs/core';
import { renderForExport } from '../export/picture';
import { appVersion } from '../improve/improveClient';
import { englishDisclaimer, writeSecondaryCapture } from './secondaryCapture';
import { wrapText } from './wrapText';

export interface SummaryRequest {
  title: string;
  lines: string[];
  svg?: string;
  credit: string;
  description: string;
  seriesNumber: number;
}

export const thaiDisclaimer = 'ภาพนี้สร้างโดยโปรแกรม Velumix ไม่ใช่ภาพต้นฉบับจากเครื่องตรวจ · ใช้ประกอบเท่านั้น ไม่ใช่ผลวินิจฉัย';
export const summaryBanner = 'VELUMIX · ภาพที่โปรแกรมสร้าง (GENERATED IMAGE)';

const fonts = '-apple-system, "Sukhumvit Set", Thonburi, "Helvetica Neue", "Segoe UI", "Leelawadee UI", Tahoma, sans-serif';
const font = (weight: number, size: number) => `${weight} ${size}px ${fonts}`;

const rows = 1024;
const pictureRows = 980;
const bannerRows = 44;
const panelWidth = 680;
const column = 616;

export function summaryStamp(now: Date): string {
  const two = (n: number) => String(n).padStart(2, '0');
  return `Velumix ${appVersion} · สร้างเมื่อ ${two(now.getDate())}/${two(now.getMonth() + 1)}/${now.getFullYear()} ${two(now.getHours())}:${two(now.getMinutes())}`;
}

function loadSvg(svg: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error('diagram'));
    image.src = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
  });
}

export async function renderSummaryCapture(
  viewport: Types.IStackViewport,
  request: SummaryRequest,
  now: Date = new Date(),
): Promise<{ file: Uint8Array; canvas: HTMLCanvasElement }> {
  const imageId = viewport.getCurrentImageId();
  if (!imageId) throw new Error('no image');
  const picture = await renderForExport(viewport, true);
  const a = Math.round((picture.width * pictureRows) / picture.height);
  const canvas = document.createElement('canvas');
  canvas.width = a + panelWidth;
  canvas.height = rows;
  const g = canvas.getContext('2d');
  if (!g) throw new Error('image failed');
  g.fillStyle = '#000';
  g.fillRect(0, 0, canvas.width, rows);
  g.drawImage(picture, 0, bannerRows, a, pictureRows);

  g.fillStyle = '#ffc400';
  g.fillRect(0, 0, a, bannerRows);
  g.fillStyle = '#000';
  g.font = font(600, 22);
  g.textBaseline = 'middle';
  g.fillText(summaryBanner, 16, 23);

  g.fillStyle = '#15171b';
  g.fillRect(a, 0, panelWidth, rows);
  const x = a + 32;
  g.textBaseline = 'top';
  g.fillStyle = '#ffffff';
  g.font = font(700, 44);
  let y = 36;
  for (const line of wrapText(g, request.title, column)) {
    g.fillText(line, x, y);
    y += 54;
  }
  y += 8;
  g.font = font(400, 25);
  g.fillStyle = '#d8dce2';
  for (const entry of request.lines) {
    for (const line of wrapText(g, entry, column)) {
      g.fillText(line, x, y);
      y += 34;
    }
  }
  if (request.svg !== undefined) {
    const diagram = await loadSvg(request.svg);
    const d = Math.min(380, (diagram.height * column) / diagram.width);
    const w = (diagram.width * d) / diagram.height;
    y += 14;
    g.drawImage(diagram, x + (column - w) / 2, y, w, d);
    y += d + 10;
  }

  g.font = font(400, 22);
  const credit = wrapText(g, request.credit, column - 32);
  const thai = wrapText(g, thaiDisclaimer, column - 32);
  const english = wrapText(g, englishDisclaimer, column - 32);
  const boxHeight = 24 + (credit.length + thai.length + english.length + 1) * 30 + 16;
  const top = rows - boxHeight - 28;
  g.strokeStyle = '#ffc400';
  g.lineWidth = 3;
  g.strokeRect(x, top, column, boxHeight);
  let ty = top + 18;
  const put = (lines: string[], colour: string) => {
    g.fillStyle = colour;
    for (const line of lines) {
      g.fillText(line, x + 16, ty);
      ty += 30;
    }
  };
  put(credit, '#ffffff');
  put([...thai, ...english], '#ffc400');
  put([summaryStamp(now)], '#9aa0a8');

  const rgba = g.getImageData(0, 0, canvas.width, rows).data;
  const rgb = new Uint8Array(canvas.width * rows * 3);
  for (let i = 0, j = 0; i < rgba.length; i += 4, j += 3) {
    rgb[j] = rgba[i];
    rgb[j + 1] = rgba[i + 1];
    rgb[j + 2] = rgba[i + 2];
  }
  const file = writeSecondaryCapture(imageId, rgb, canvas.width, rows, request.seriesNumber, request.description);
  return { file, canvas };
}
