// Saving files and copying to the clipboard: through the host's dialogs,
// file writing and clipboard inside the program, through downloads and the
// browser clipboard in a plain browser.

import { inShell, invoke, invokeRaw } from '../shell/bridge';
import { pathInFolder } from './fileNames';
import { encodePicture } from './encodePicture';

export interface FileFilter {
  name: string;
  extensions: string[];
}

export interface FolderFile {
  name: string;
  data: () => Uint8Array | Promise<Uint8Array>;
}

export interface SaveHost {
  inShell: boolean;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  invokeRaw(command: string, body: Uint8Array, headers?: Record<string, string>): Promise<unknown>;
  download(name: string, blob: Blob): void;
}

function download(name: string, blob: Blob): void {
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(url), 10_000);
}

/** A file's content: a blob, or bytes already in hand (a video, not copied into a blob and back). */
export type FileContent = Blob | Uint8Array;

export const pageSaveHost: SaveHost = { inShell, invoke, invokeRaw, download };

export const dicomFilter: FileFilter = { name: 'DICOM', extensions: ['dcm'] };

async function writeFile(host: SaveHost, path: string, bytes: Uint8Array): Promise<void> {
  await host.invokeRaw('plugin:fs|write_file', bytes, { path: encodeURIComponent(path) });
}

/** Saves through the save dialog; false when the user cancels it. */
export async function saveFile(name: string, content: FileContent, filter: FileFilter, host: SaveHost = pageSaveHost): Promise<boolean> {
  if (!host.inShell) {
    host.download(name, content instanceof Blob ? content : new Blob([content as BlobPart]));
    return true;
  }
  const path = await host.invoke('plugin:dialog|save', { options: { defaultPath: name, filters: [filter], title: 'บันทึกไฟล์' } });
  if (typeof path !== 'string' || path === '') return false;
  await writeFile(host, path, content instanceof Blob ? new Uint8Array(await content.arrayBuffer()) : content);
  return true;
}

/**
 * Writes the files into a folder the user picks, one after another; gives
 * the number written, or undefined when the dialog is cancelled. Every path
 * is checked to lie directly inside the folder before anything is written.
 */
export async function saveFilesToFolder(files: FolderFile[], host: SaveHost = pageSaveHost): Promise<number | undefined> {
  if (!host.inShell) {
    for (const file of files) {
      host.download(file.name, new Blob([(await file.data()) as BlobPart], { type: 'application/dicom' }));
    }
    return files.length;
  }
  const folder = await host.invoke('plugin:dialog|open', { options: { directory: true, multiple: false, title: 'เลือกโฟลเดอร์ที่จะบันทึกไฟล์' } });
  if (typeof folder !== 'string' || folder === '') return undefined;
  const paths = files.map((file) => pathInFolder(folder, file.name));
  for (let i = 0; i < files.length; i++) await writeFile(host, paths[i], await files[i].data());
  return files.length;
}

export async function copyText(text: string, host: SaveHost = pageSaveHost): Promise<void> {
  if (host.inShell) await host.invoke('plugin:clipboard-manager|write_text', { text });
  else await navigator.clipboard.writeText(text);
}

/** Puts the picture on the clipboard (as PNG, which every program pastes). */
export async function copyImage(picture: HTMLCanvasElement, host: SaveHost = pageSaveHost): Promise<void> {
  const png = await encodePicture(picture, 'image/png');
  if (host.inShell) {
    await host.invokeRaw('plugin:clipboard-manager|write_image', new Uint8Array(await png.arrayBuffer()));
    return;
  }
  await navigator.clipboard.write([new ClipboardItem({ 'image/png': png })]);
}
