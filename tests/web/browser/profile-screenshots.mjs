// Screenshots of the elevation panel for review by eye (not a test): the chart with its
// area, labels, surface marks, selection band, marker triangles and pointer; the collapsed
// head; a rainbow route with the colour picker; a nearly flat route; the empty panel.
// Run: node tests/web/browser/profile-screenshots.mjs [folder]   (default: a new temp folder)
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { startServer, createFakeRwgps, launchBrowser } from '../harness/index.js';
import { MORNING, RIVER, route, openPlanner, settled, strip, chartPoint } from './profile-page.js';

const out = process.argv[2] ?? fs.mkdtempSync(path.join(os.tmpdir(), 'tavio-profile-'));
fs.mkdirSync(out, { recursive: true });
const server = await startServer();
const browser = await launchBrowser();
const fake = createFakeRwgps();
fake.router.surface = (i, n) => (i > n * 0.3 && i < n * 0.5 ? 55 : i > n * 0.7 && i < n * 0.8 ? 20 : 1);

async function shot(page, name) {
  const file = path.join(out, `${name}.png`);
  await page.locator('#elevation').screenshot({ path: file });
  console.log(file);
}

try {
  {
    const { context, page } = await openPlanner(browser, server, fake, { routes: [MORNING, RIVER], active: 1, pinned: '1' });
    const total = await page.evaluate(() => window.coursemill.state.geometry.get(1).cum.at(-1));
    await strip(page, 'setWaypoints', [{ along: total * 0.15, color: '#2f9e44' }, { along: total * 0.62, color: '#e03131' }]);
    await strip(page, 'setSelection', { from: total * 0.35, to: total * 0.5 });
    const p = await chartPoint(page, 0.42);
    await page.mouse.move(p.x, p.y);
    await shot(page, 'chart');
    await page.locator('#pin').click();
    await page.mouse.move(640, 100);
    await page.waitForFunction(() => document.getElementById('profile').clientHeight === 0);
    await shot(page, 'collapsed');
    await context.close();
  }
  {
    const flat = route(3, 'Flat and rainbow', 'rainbow', [[-122.66, 45.51], [-122.62, 45.515]]);
    fake.heights = (lat, lng) => 40 + Math.round((lng + 122.66) * 100);
    const { context, page } = await openPlanner(browser, server, fake, { routes: [flat, MORNING], active: 3, pinned: '1' });
    await page.locator('#active-swatch').click();
    await page.waitForSelector('#color-picker');
    await page.screenshot({ path: path.join(out, 'rainbow-picker.png'), clip: { x: 0, y: 420, width: 1280, height: 300 } });
    console.log(path.join(out, 'rainbow-picker.png'));
    await context.close();
  }
  {
    const { context, page } = await openPlanner(browser, server, fake, { routes: [], pinned: '1' });
    await settled(page);
    await shot(page, 'empty');
    await context.close();
  }
} finally {
  await browser.close();
  await server.close();
}
