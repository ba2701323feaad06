// The HN search of a window: one search at a time counts (a newer search, a
// list from the paired window or closing the list makes an answer stale),
// the list shown in the study bar, and the list shared with the paired window.

import type { AppCtx } from '../app/flows/context';
import { errorText } from '../app/errorText';
import { secondsBucket } from '../improve/improveClient';
import type { PacsClient } from './pacsClient';

export const padHn = (hn: string) => hn.padStart(9, '0');

export function pacsSearchFlow(ctx: AppCtx, client: Pick<PacsClient, 'searchStudies'>) {
  const { store } = ctx;
  const { held } = store;
  const { counters } = ctx.deps;

  const searchHn = async (hn: string) => {
    const seq = ++held.searchSeq;
    const hn9 = padHn(hn);
    store.set({ pacsList: { hn: hn9, loading: true, studies: [] }, sidebarOpen: true });
    const started = ctx.deps.now();
    try {
      const studies = await client.searchStudies(hn);
      counters.countUsage(`search.${secondsBucket((ctx.deps.now() - started) / 1000)}`);
      if (held.searchSeq !== seq) return;
      ctx.patients.takePacsList({ hn: hn9, studies }, held.ingestSeq);
      if (studies.length > 0) ctx.deps.sendLink({ type: 'pacs', pacs: { hn: hn9, studies } });
    } catch (error) {
      counters.countFail('pacs-search');
      if (held.searchSeq === seq) store.set({ pacsList: { hn: hn9, loading: false, studies: [], error: errorText(error) } });
    }
  };

  return { searchHn };
}

export type PacsSearchFlow = ReturnType<typeof pacsSearchFlow>;
