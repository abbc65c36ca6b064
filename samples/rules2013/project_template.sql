-- 工程库.DB: the empty project that every new project starts as. 清单表 takes the bill items, their
-- descriptions, the divisions and the quotas; 措施表 the measures rows (seeded from Setup.ini) and
-- the scaffolding and formwork quotas. Values are kept as the text they are given.
create table 清单表(
  Sort integer not null, 编号 text, 名称 text, 单位 text, 工程量 text, 算式工程量 text, 材料 text,
  Mark text, 取费信息 text, 基价 text, 定额人工费 text, 定额材料费 text, 定额机械费 text,
  人工费 text, 材料费 text, 机械费 text, 综合单价 text, 合价 text, 备注 text);
create table 措施表(
  Sort integer not null, 编号 text, 名称 text, 单位 text, 工程量 text, 算式工程量 text, 材料 text,
  Mark text, 取费信息 text, 基价 text, 定额人工费 text, 定额材料费 text, 定额机械费 text,
  人工费 text, 材料费 text, 机械费 text, 综合单价 text, 合价 text, 备注 text);
create index 清单表_Sort on 清单表(Sort);
create index 措施表_Sort on 措施表(Sort);
create index 措施表_编号 on 措施表(编号);
