// A PACS made of fixture folders for the page tests: each folder one study,
// searched by any HN, listed by series, and served file by file (with the
// fetches recorded, and failures or holds scripted per SOP).

import dicomParser from 'dicom-parser';
import type { PacsStudy } from '../app/state/appState';
import type { PacsClient, PacsSeriesList } from '../pacs/pacsClient';
import { fixture, fixtureFiles } from './fixtures';

interface FixtureFile {
  path: string;
  study: string;
  series: string;
  sop: string;
}

function describe(path: string) {
  const data = dicomParser.parseDicom(fixture(path));
  const text = (tag: string) => (data.string(tag) ?? '').trim();
  return {
    file: { path, study: text('x0020000d'), series: text('x0020000e'), sop: text('x00080018') },
    study: {
      studyUid: text('x0020000d'),
      date: text('x00080020'),
      time: text('x00080030'),
      modality: text('x00080060'),
      description: text('x00081030'),
      accession: '',
      patientName: text('x00100010').replace(/\^/g, ' '),
      patientSex: '',
      patientAge: '',
    },
  };
}

export function fixturePacs(folders: string[]) {
  const files: FixtureFile[] = [];
  const studies: PacsStudy[] = [];
  for (const folder of folders) {
    const described = fixtureFiles(folder).map(describe);
    files.push(...described.map((d) => d.file));
    studies.push(described[0].study);
  }
  const fetched: string[] = [];
  const failing = new Set<string>();
  const client: PacsClient = {
    dicomNode: () => null,
    searchStudies: async () => studies,
    async fetchSeries(studyUid) {
      const list: PacsSeriesList = { date: '', series: [] };
      for (const f of files.filter((x) => x.study === studyUid)) {
        let series = list.series.find((s) => s.seriesUid === f.series);
        if (!series) list.series.push((series = { seriesUid: f.series, sops: [] }));
        series.sops.push(f.sop);
      }
      return list;
    },
    async fetchInstance(ref) {
      fetched.push(ref.sopUid);
      await new Promise((r) => setTimeout(r, 0));
      if (failing.has(ref.sopUid)) throw 'PACS ตอบกลับผิดพลาด (HTTP 500)';
      const file = files.find((f) => f.sop === ref.sopUid);
      if (!file) throw 'ไม่พบภาพ';
      return fixture(file.path);
    },
  };
  return { client, studies, files, fetched, failing };
}
