// Sending the series of the active cell to the configured DICOM node with
// C-STORE, each file exactly as it was loaded (a subtraction cell sends the
// file it was subtracted from, and says so). A few files are handed over
// at once so that the next body is on its way while the node stores one
// (the native side sends them over one kept association per node).

import { activeViewport } from '../app/commands/activeView';
import type { AppCtx } from '../app/flows/context';
import { errorText } from '../app/errorText';
import { filesOfImages, isDsaId, originalOfDsaText } from '../dsa/ids';
import type { NodeArgs } from './pacsClient';

export const noNodeText = 'ตั้ง DICOM PACS ก่อน: Settings › PACS';
export const stillLoadingText = 'series นี้ยังโหลดจาก PACS ไม่ครบ รอให้โหลดเสร็จก่อนส่ง';

/** Files handed to the native side at once. */
export const sendsAtOnce = 4;

export interface SendDeps {
  sendNode(): NodeArgs | null;
  hasOriginal(imageId: string): boolean;
  /** The file's bytes as loaded; fails when they changed in memory or on disk. */
  originalBytes(imageId: string): Uint8Array | undefined | Promise<Uint8Array | undefined>;
  /** One C-STORE of one file. */
  send(bytes: Uint8Array, node: NodeArgs): Promise<unknown>;
}

export function seriesName(series: { description: string; number: number }): string {
  if (series.description.trim() !== '') return series.description;
  return `Series ${Number.isSafeInteger(series.number) ? series.number : 1}`;
}

export async function sendSeriesToPacs(ctx: AppCtx, deps: SendDeps): Promise<void> {
  const series = ctx.store.state.cells[ctx.store.state.active];
  const imageIds = activeViewport(ctx)?.getImageIds() ?? [];
  if (!series || imageIds.length === 0) return;
  ctx.deps.counters.countUse('send');
  const node = deps.sendNode();
  const show = ctx.status.showStatus;
  if (!node) {
    show(noNodeText);
    return;
  }
  const files = filesOfImages(imageIds);
  if (files.some((id) => !deps.hasOriginal(id))) {
    show(stillLoadingText);
    return;
  }
  const name = seriesName(series);
  const original = imageIds.some(isDsaId) ? originalOfDsaText : '';
  const asked = `ส่ง "${name}" (${files.length} ภาพ) ไปที่ ${node.aet} (${node.host}:${node.port})?${original}`;
  if (!(await ctx.questions.askConfirm(asked, 'ส่ง'))) return;
  // Failures by the file's position: the message quotes the earliest file's, whatever answered first.
  const failures = new Map<number, string>();
  let next = 0;
  const sendInTurn = async () => {
    while (next < files.length) {
      const i = next++;
      show(`กำลังส่งไป ${node.aet}: ${i + 1}/${files.length}`);
      try {
        const bytes = await deps.originalBytes(files[i]);
        if (!bytes) throw new Error(stillLoadingText);
        await deps.send(bytes, node);
      } catch (error) {
        failures.set(i, errorText(error));
      }
    }
  };
  await Promise.all(Array.from({ length: Math.min(sendsAtOnce, files.length) }, sendInTurn));
  const first = failures.get(Math.min(...failures.keys()));
  show(
    failures.size > 0
      ? `ส่งไม่สำเร็จ ${failures.size} จาก ${files.length} ภาพ: ${first}`
      : `ส่ง ${files.length} ภาพไปที่ ${node.aet} แล้ว${original}`,
  );
}
