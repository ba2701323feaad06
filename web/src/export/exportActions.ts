// The export menu's actions on the active cell: pictures, the clipboard, the
// video of the series and the DICOM files as loaded (sending the series is
// the PACS client's own menu entry). The application gives
// the viewport, the series and its own services; the action reports back
// through them (progress, messages, counts).

import type { Types } from '@cornerstonejs/core';
import type { Series, Study } from '../study/types';
import { errorText } from '../app/errorText';
import { filesOfImages, isDsaId, originalOfDsaText } from '../dsa/ids';
import { dicomFolderFiles, notLoadedText, registryOriginals } from './dicomFiles';
import type { OriginalStore } from './dicomFiles';
import { pictureBase, picturePart } from './fileNames';
import { exportPicture, renderForExport } from './picture';
import type { PictureFormat } from './picture';
import { copyImage, dicomFilter, pageSaveHost, saveFile, saveFilesToFolder } from './saveAndClipboard';
import type { SaveHost } from './saveAndClipboard';
import { VideoCancelled } from '../video/recorder';

export type ExportKey = 'copy' | 'png' | 'png-measurements' | 'jpeg' | 'bmp' | 'mp4' | 'dicom' | 'dicom-series';

export interface ExportEnv {
  viewport: Types.IStackViewport;
  series: Series;
  study: Study | undefined;
  mac: boolean;
  host?: SaveHost;
  originals?: OriginalStore;
  countUse(feature: string): void;
  countFail(what: string): void;
  showStatus(text: string): void;
  /** Records the series as a video (the cine recorder); progress and cancel go through the env. */
  recordSeriesVideo?(viewport: Types.IStackViewport): Promise<{ video: Uint8Array; fps: number }>;
}

const useKeys: Record<string, string> = {
  mp4: 'export-mp4',
  copy: 'export-copy',
  dicom: 'export-dicom',
  'dicom-series': 'export-dicom',
};

const pictureFormats: Record<string, { format: PictureFormat; measurements: boolean }> = {
  png: { format: 'png', measurements: false },
  'png-measurements': { format: 'png', measurements: true },
  jpeg: { format: 'jpeg', measurements: true },
  bmp: { format: 'bmp', measurements: true },
};

export const dicomSavedText = 'บันทึกไฟล์ DICOM แล้ว (มีชื่อ/HN ผู้ป่วยในไฟล์)';

async function run(key: ExportKey, env: ExportEnv): Promise<void> {
  const { viewport, series } = env;
  const host = env.host ?? pageSaveHost;
  const base = pictureBase(series.modality, series.number);
  const index = viewport.getCurrentImageIdIndex();
  const picture = pictureFormats[key];
  if (picture) {
    const blob = await exportPicture(viewport, picture.measurements, picture.format);
    const part = picturePart(picture.format);
    const saved = await saveFile(`${base}-image${index + 1}.${part}`, blob, { name: `${picture.format.toUpperCase()} image`, extensions: [part] }, host);
    if (saved) env.showStatus('บันทึกภาพแล้ว');
    return;
  }
  if (key === 'copy') {
    await copyImage(await renderForExport(viewport, true), host);
    env.showStatus(`คัดลอกภาพแล้ว · วางในโปรแกรมอื่นได้เลย (${env.mac ? '⌘V' : 'Ctrl+V'})`);
    return;
  }
  if (key === 'mp4') {
    if (!env.recordSeriesVideo) return;
    const { video, fps } = await env.recordSeriesVideo(viewport);
    if (await saveFile(`${base}.mp4`, video, { name: 'MP4 video', extensions: ['mp4'] }, host)) env.showStatus(`บันทึกวิดีโอแล้ว (${fps} fps)`);
    return;
  }
  if (key === 'dicom' || key === 'dicom-series') {
    const source = { modality: series.modality, studyDate: env.study?.date, seriesNumber: series.number, seriesKey: series.key };
    const ids = key === 'dicom' ? [viewport.getCurrentImageId()].filter((id): id is string => !!id) : viewport.getImageIds();
    const original = ids.some(isDsaId) ? originalOfDsaText : '';
    const number = key === 'dicom' ? () => index + 1 : (i: number) => i + 1;
    const { files, missing } = dicomFolderFiles(source, filesOfImages(ids), number, env.originals ?? registryOriginals);
    if (files.length === 0) {
      env.showStatus(notLoadedText);
      return;
    }
    if (key === 'dicom') {
      const bytes = await files[0].data();
      if (await saveFile(files[0].name, new Blob([bytes as BlobPart], { type: 'application/dicom' }), dicomFilter, host)) env.showStatus(dicomSavedText + original);
      return;
    }
    const written = await saveFilesToFolder(files, host);
    if (written === undefined) return;
    const late = missing > 0 ? ` · ${missing} ภาพยังโหลดจาก PACS ไม่เสร็จ` : '';
    env.showStatus(`บันทึก ${written} ไฟล์ DICOM แล้ว (มีชื่อ/HN ผู้ป่วยในไฟล์)${original}${late}`);
  }
}

/** Runs one export; failures other than a cancelled video are counted and shown. */
export async function runExport(key: ExportKey, env: ExportEnv): Promise<void> {
  if (env.series.imageIds.length === 0) return;
  env.countUse(useKeys[key] ?? 'export-picture');
  try {
    await run(key, env);
  } catch (error) {
    if (error instanceof VideoCancelled) return;
    env.countFail('export');
    env.showStatus(`บันทึกไม่ได้: ${errorText(error)}`);
  }
}
