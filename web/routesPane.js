// Routes panel and colour picker. Placeholder until the panel lands.
export function renderRoutesPane() {}
