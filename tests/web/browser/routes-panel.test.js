import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { serverAndBrowser, createFakeRwgps } from '../harness/index.js';
import { MORNING, RIVER, route, planned, settled } from './profile-page.js';

const shared = serverAndBrowser();
const fake = createFakeRwgps();

const withPlanner = (options, fn) => planned(shared, fake, options, fn);

const MARKUP = route(2, '<img src=x onerror="window.owned=1">River', '#EDA149', RIVER.waypoints.map((w) => [w.lng, w.lat]));

function panel(page) {
  return page.evaluate(() => {
    const $ = (id) => document.getElementById(id);
    const list = [...$('route-list').children];
    return {
      name: $('active-name').textContent,
      swatchHidden: $('active-swatch').hidden,
      badge: $('route-count').textContent,
      badgeShown: !$('route-count').hidden,
      badgeTitle: $('route-count').getAttribute('title'),
      hint: list.filter((li) => li.classList.contains('hint')).map((li) => li.textContent),
      rows: list.filter((li) => li.classList.contains('route-row')).map((li) => ({
        name: li.querySelector('input').value,
        selected: li.classList.contains('selected'),
        where: li.querySelector('.where').textContent,
      })),
      listShown: getComputedStyle($('route-list')).display !== 'none',
      images: $('elevation').querySelectorAll('img:not(.routes-icon)').length,
    };
  });
}

const history = (page) => page.evaluate(() => window.coursemill.state.history.length);
const activeId = (page) => page.evaluate(() => window.coursemill.state.activeId);
const routesNow = (page) => page.evaluate(() => window.coursemill.doc().routes.map((r) => ({ id: r.id, name: r.name, color: r.color })));

test('the head and list for no, one and two routes', async () => {
  const cases = [
    { routes: [], active: null, want: { name: 'No route', swatchHidden: true, badge: '', badgeShown: false, badgeTitle: null, hint: ['Click the map to start a route.'], rows: 0 } },
    { routes: [MORNING], active: 1, want: { name: 'Morning loop', swatchHidden: false, badge: '', badgeShown: false, badgeTitle: null, hint: ['Press N or + to start another route.'], rows: 0 } },
    { routes: [MORNING, MARKUP], active: 2, want: { name: MARKUP.name, swatchHidden: false, badge: '2', badgeShown: true, badgeTitle: '2 routes', hint: [], rows: 2 } },
  ];
  await withPlanner({ routes: [], pinned: '1' }, async (page) => {
    for (const c of cases) {
      await page.evaluate(async ([routes, active]) => {
        const { state, commit } = await import('/state.js');
        state.activeId = active;
        await commit({ routes });
      }, [c.routes, c.active]);
      await settled(page);
      const got = await panel(page);
      const { rows, ...head } = c.want;
      for (const k of Object.keys(head)) assert.deepEqual(got[k], head[k], `${c.routes.length} routes: ${k}`);
      assert.equal(got.rows.length, rows);
      assert.ok(got.listShown, 'the list shows while the profile is pinned');
      assert.equal(got.images, 0, 'names are text, never markup');
      assert.equal(await page.evaluate(() => window.owned), undefined);
      if (rows) {
        assert.deepEqual(got.rows.map((r) => [r.name, r.selected]), [['Morning loop', false], [MARKUP.name, true]]);
        assert.ok(got.rows.every((r) => / mi$/.test(r.where)), 'each row shows its length');
      }
    }
    await page.locator('#pin').click();
    await page.mouse.move(600, 100);
    await page.waitForFunction(() => getComputedStyle(document.getElementById('route-list')).display === 'none');
  });
});

test('renaming a route that is not active: trimmed, one undo step, and it becomes active', async () => {
  await withPlanner({ routes: [MORNING, RIVER], active: 2, pinned: '1' }, async (page) => {
    const first = page.locator('#route-list .route-row').nth(0).locator('input');
    const steps = await history(page);
    await first.click();
    await settled(page);
    assert.equal(await activeId(page), 1, 'focusing the name makes the route active');
    assert.ok(await first.evaluate((el) => el === document.activeElement), 'the field keeps the focus through the redraw');
    await page.keyboard.press('Control+A');
    await page.keyboard.type('  Hill run  ');
    await page.keyboard.press('Enter');
    await settled(page);
    assert.deepEqual((await routesNow(page)).map((r) => r.name), ['Hill run', 'River run']);
    assert.equal(await history(page), steps + 1);
    assert.equal(await page.locator('#active-name').textContent(), 'Hill run');
    assert.equal((await routesNow(page)).length, 2, 'typing "n" in the field starts no route');

    await first.click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type('   ');
    await page.keyboard.press('Enter');
    await settled(page);
    assert.equal((await routesNow(page))[0].name, 'Hill run', 'blank keeps the old name');
    assert.equal(await first.inputValue(), 'Hill run');
    assert.equal(await history(page), steps + 1);
  });
});

test('row clicks activate, the length text does not, and × deletes in one step', async () => {
  await withPlanner({ routes: [MORNING, RIVER], active: 1, pinned: '1' }, async (page) => {
    const second = page.locator('#route-list .route-row').nth(1);
    await second.locator('.where').click();
    assert.equal(await activeId(page), 1);
    const box = await second.boundingBox();
    await page.mouse.click(box.x + 2, box.y + 2);
    await settled(page);
    assert.equal(await activeId(page), 2);

    const steps = await history(page);
    await second.locator('.delete').click();
    await settled(page);
    assert.deepEqual((await routesNow(page)).map((r) => r.id), [1]);
    assert.equal(await history(page), steps + 1);
    assert.equal(await activeId(page), 1, 'deleting the active route activates the last one');
    assert.deepEqual((await panel(page)).hint, ['Press N or + to start another route.']);
  });
});

async function pickerState(page) {
  return page.evaluate(() => {
    const p = document.getElementById('color-picker');
    if (!p) return null;
    return {
      choices: [...p.querySelectorAll('button')].map((b) => [b.title, b.getAttribute('aria-label'), b.dataset.color, b.classList.contains('current')]),
      holding: document.getElementById('elevation').classList.contains('holding'),
    };
  });
}

async function gapAbove(page, swatch) {
  const s = await swatch.boundingBox();
  const p = await page.locator('#color-picker').boundingBox();
  return { gap: s.y - (p.y + p.height), left: p.x - s.x };
}

test('the colour picker: order and names, no step for the same colour, one for another', async () => {
  await withPlanner({ routes: [MORNING, RIVER], active: 1, pinned: '1' }, async (page) => {
    const steps = await history(page);
    await page.locator('#active-swatch').click();
    const open = await pickerState(page);
    assert.deepEqual(open.choices.map((c) => c[0]), ['Red', 'Gold', 'Green', 'Sky blue', 'Plum', 'Brown', 'Grey', 'Rainbow']);
    assert.ok(open.choices.every((c) => c[0] === c[1]), 'titles are the accessible names');
    assert.deepEqual(open.choices.map((c) => c[2]), ['#FF3940', '#EDA149', '#00A55F', '#1DAFE6', '#972F91', '#AA4C0E', '#2F3C3C', 'rainbow']);
    assert.deepEqual(open.choices.filter((c) => c[3]).map((c) => c[0]), ['Red']);
    assert.ok(open.holding);
    const placed = await gapAbove(page, page.locator('#active-swatch'));
    assert.ok(Math.abs(placed.gap - 8) < 1 && Math.abs(placed.left) < 1, JSON.stringify(placed));

    await page.locator('#color-picker button[title="Red"]').click();
    assert.equal(await pickerState(page), null);
    assert.equal(await history(page), steps, 'the same colour is no undo step');

    const rowSwatch = page.locator('#route-list .route-row').nth(1).locator('.swatch');
    await rowSwatch.click();
    assert.deepEqual((await pickerState(page)).choices.filter((c) => c[3]).map((c) => c[0]), ['Gold']);
    await page.locator('#color-picker button[title="Rainbow"]').click();
    await settled(page);
    assert.equal(await history(page), steps + 1);
    assert.equal((await routesNow(page))[1].color, 'rainbow');
    assert.ok(await rowSwatch.evaluate((el) => el.classList.contains('rainbow-swatch')));

    await page.locator('#route-list .route-row').nth(1).locator('input').click();
    await settled(page);
    assert.ok(await page.evaluate(() => document.getElementById('active-swatch').classList.contains('rainbow-swatch')
      && document.getElementById('active-name').classList.contains('rainbow-text')));

    await page.locator('#active-swatch').click();
    await page.evaluate(() => new Promise((r) => setTimeout(r, 0))); // the picker arms its close one task later
    await page.mouse.click(600, 200); // on the map
    assert.equal(await pickerState(page), null, 'a click elsewhere closes the picker');
    assert.equal(await history(page), steps + 1);
  });
});

test('the picker holds the panel open and closes when its swatch goes', async () => {
  await withPlanner({ routes: [MORNING, RIVER], active: 1, pinned: '' }, async (page) => {
    const head = await page.locator('.elevation-head').boundingBox();
    await page.mouse.move(head.x + 40, head.y + 10);
    await page.waitForFunction(() => document.getElementById('profile').clientHeight === 150);
    const rowSwatch = page.locator('#route-list .route-row').nth(1).locator('.swatch');
    await rowSwatch.click();
    await page.mouse.move(600, 100);
    assert.ok(await page.evaluate(() => !document.getElementById('elevation').classList.contains('peek')));
    await page.waitForTimeout(300); // longer than the body's transition: it must not close
    assert.equal(await page.evaluate(() => document.getElementById('profile').clientHeight), 150);
    const placed = await gapAbove(page, rowSwatch);
    assert.ok(Math.abs(placed.gap - 8) < 1 && Math.abs(placed.left) < 1, JSON.stringify(placed));

    await page.evaluate(async () => {
      const { commit, doc } = await import('/state.js');
      commit({ routes: [doc().routes[0]] });
    });
    await page.waitForFunction(() => !document.getElementById('color-picker'));
    assert.equal(await page.evaluate(() => document.getElementById('elevation').classList.contains('holding')), false);
    await page.waitForFunction(() => document.getElementById('profile').clientHeight === 0);
  });
});
